// The window says why the radio interface cannot be used: an interface that
// another program holds open is in use, not missing.
#include "support/demo_window.h"

#include <QtTest>

#include <trevohid.h>

using namespace pelquor;
using namespace pelquor::test;

class RadioInterfaceReason : public QObject {
    Q_OBJECT
  private slots:
    void an_interface_held_elsewhere_is_in_use_not_missing() {
        DemoWindow d;
        QVERIFY2(d.start(), qPrintable(d.error()));
        const LangTexts& texts = d.window().state().texts;
        QVERIFY(!texts(971).empty());

        HID_Device other{}; // another program holding the interface
        HID_Init(&other);
        QCOMPARE(HID_Open(&other, 0x2047, 0xffeb, 0), HID_OK);
        d.dialogs.default_answer = true;
        d.window().bsSkinButtonLabel69Click(); // Program
        const auto boxes = d.dialogs.texts("message");
        QVERIFY(std::find(boxes.begin(), boxes.end(), texts(971)) != boxes.end());
        QVERIFY(std::find(boxes.begin(), boxes.end(), texts(247)) == boxes.end());
        HID_Close(&other);
    }
};

QTEST_MAIN(RadioInterfaceReason)
#include "radio_interface_reason.moc"
