/*
 * Keeps numbered texts in an array used from index 1, fills it from "n;text" lines, and puts
 * arguments into a chosen text's %1..%9 placeholders. load_language picks the file and passes its
 * content to load_text, which overwrites only the numbers it finds, so texts set earlier survive a
 * file that lacks them.
 */
#include "base/language.h"

#include "base/files.h"
#include "base/ini_file.h"

namespace pelquor {

const std::string& LangTexts::operator()(int n) const {
    // A static empty string lets the method return a reference for any n.
    static const std::string empty;
    if (n < 1 || n > count)
        return empty;
    return texts_[n];
}

void LangTexts::set(int n, const std::string& text) {
    if (n >= 1 && n <= count)
        texts_[n] = text;
}

int LangTexts::load_text(const std::string& content) {
    int stored = 0;
    size_t pos = 0;
    // A byte-order mark is not part of the format, but editors add one.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        std::string line =
            content.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? content.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The text is everything after the first ';', later semicolons included: "12;Open %1;now"
        // stores "Open %1;now" at 12.
        auto semi = line.find(';');
        if (semi == std::string::npos)
            continue;
        long long n;
        if (!parse_int(line.substr(0, semi), n) || n < 1 || n > count)
            continue;
        // A repeated number overwrites the earlier text and is counted again in stored.
        texts_[static_cast<int>(n)] = line.substr(semi + 1);
        ++stored;
    }
    return stored;
}

std::string fill_text(const std::string& text, const std::vector<std::string>& args,
                      const std::string& fallback) {
    const std::string& t = text.empty() ? fallback : text;
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const char d = i + 1 < t.size() ? t[i + 1] : '\0';
        // With args {"a","b"}, "%2-%3" gives "b-", because a placeholder without an argument
        // yields nothing; "%0", "%%" and a final "%" are copied as they stand.
        if (t[i] == '%' && d >= '1' && d <= '9') {
            const size_t k = static_cast<size_t>(d - '1');
            if (k < args.size())
                out += args[k];
            ++i;
            continue;
        }
        out += t[i];
    }
    return out;
}

std::string fill_text(const LangTexts& texts, int n, const std::vector<std::string>& args,
                      const std::string& fallback) {
    return fill_text(texts(n), args, fallback);
}

bool load_language(LangTexts& texts, const std::string& config_folder, std::string& language,
                   std::string* error) {
    std::string file = config_folder + language + ".csv";
    if (!file_exists(file)) {
        language = "english";
        file = config_folder + "english.csv";
    }
    std::string content;
    if (!read_file(file, content, error))
        return false;
    texts.load_text(content);
    return true;
}

} // namespace pelquor
