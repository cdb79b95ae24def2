/*
 * Keeps the archive's folder tree as TreeNode objects owned by their parent's children list, or by
 * top at the top level, and fills it by walking the data folder. Each visible subfolder becomes a
 * node, sorted in collate order, and a folder that holds the group file marks its node with the
 * group picture, or the night picture when its [comm] meas_mode is 1. Lookups, contains and
 * in_order all walk the whole tree in pre-order through next(). The file also adds missing path
 * parts in sorted position, checks proposed folder names, and deletes a folder only after
 * confirming it lies inside the data folder. selected is a plain pointer that is cleared whenever
 * its node or one of its ancestors is removed.
 */
#include "groups/archive_tree.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/text_order.h"
#include "groups/group_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace pelquor {

// selected is cleared as well, since the nodes it could point to are destroyed with top.
void ArchiveTree::clear() {
    top.clear();
    selected = nullptr;
}

// A null parent means the top level; insert, append and remove all reach the sibling list through
// here.
std::vector<std::unique_ptr<TreeNode>>& ArchiveTree::siblings(TreeNode* parent) {
    return parent ? parent->children : top;
}

// An index past the end is clamped, so a very large index appends. The returned pointer stays
// valid while the node is in the tree, because moving the unique_ptrs inside the vector does not
// move the nodes.
TreeNode* ArchiveTree::insert(TreeNode* parent, size_t index, const std::string& text) {
    auto& list = siblings(parent);
    auto node = std::make_unique<TreeNode>();
    node->text = text;
    node->parent = parent;
    TreeNode* raw = node.get();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())),
                std::move(node));
    return raw;
}

TreeNode* ArchiveTree::append(TreeNode* parent, const std::string& text) {
    return insert(parent, siblings(parent).size(), text);
}

namespace {
// True when root is node itself or one of node's ancestors.
bool inside(const TreeNode* node, const TreeNode* root) {
    for (const TreeNode* n = node; n; n = n->parent)
        if (n == root)
            return true;
    return false;
}
} // namespace

// A node that is not in this tree is ignored, which contains checks with a full walk; selected is
// cleared first when it lies in the removed subtree, since erasing the unique_ptr destroys the
// whole subtree.
void ArchiveTree::remove(TreeNode* node) {
    if (!node || !contains(node))
        return;
    if (selected && inside(selected, node))
        selected = nullptr;
    auto& list = siblings(node->parent);
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [node](const std::unique_ptr<TreeNode>& p) { return p.get() == node; }),
        list.end());
}

// Pre-order successor: the first child if there is one, else the next sibling of the node or of
// its nearest ancestor that has one. Example: with top [A[B], C], the walk is A, B, C; B has no
// next sibling, so the loop moves up to A and returns C.
TreeNode* ArchiveTree::next(const TreeNode* node) const {
    if (!node)
        return nullptr;
    if (!node->children.empty())
        return node->children.front().get();
    for (const TreeNode* n = node; n; n = n->parent) {
        const auto& list = n->parent ? n->parent->children : top;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == n && i + 1 < list.size())
                return list[i + 1].get();
    }
    return nullptr;
}

std::vector<TreeNode*> ArchiveTree::in_order() const {
    std::vector<TreeNode*> out;
    for (TreeNode* n = first(); n; n = next(n))
        out.push_back(n);
    return out;
}

bool ArchiveTree::contains(const TreeNode* node) const {
    if (!node)
        return false;
    for (TreeNode* n = first(); n; n = next(n))
        if (n == node)
            return true;
    return false;
}

// An empty path never matches. node_path is rebuilt for every node and compared exactly, with
// case, so the cost grows with the node count times the depth.
TreeNode* ArchiveTree::node_by_path(const std::string& path) const {
    if (path.empty())
        return nullptr;
    for (TreeNode* n = first(); n; n = next(n))
        if (node_path(n) == path)
            return n;
    return nullptr;
}

// Texts are joined from the top down; a node B under A gives "A", then tree_separator, then "B".
std::string node_path(const TreeNode* node) {
    if (!node)
        return {};
    std::string path = node->text;
    for (const TreeNode* p = node->parent; p; p = p->parent)
        path = p->text + tree_separator + path;
    return path;
}

namespace {
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
// Carriage returns are trimmed as well, so CRLF line endings do not stick to names or values.
std::string_view trimmed(std::string_view t) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blank(t.back()))
        t.remove_suffix(1);
    return t;
}
} // namespace

// Read as IniFile reads it (first key of the section, names case-blind), but
// line by line without building the file's lines: the tree reads every group
// file of the archive.
int read_group_mode(const std::string& group_file) {
    // A missing or unreadable file gives 0, the same as a file without the key.
    std::string text;
    if (!file_exists(group_file) || !read_file(group_file, text))
        return 0;
    std::string_view rest(text);
    bool in_comm = false;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        // A last line without a newline is still read, because npos leaves rest empty after it.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const std::string_view t = trimmed(raw);
        // The section name is trimmed and compared case-blind, so "[ Comm ]" enters the section
        // and any other header leaves it.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            in_comm = same_name(trimmed(t.substr(1, t.find(']') - 1)), "comm");
            continue;
        }
        // Lines outside [comm], lines without '=', blank lines and lines starting with ';' are
        // skipped; the first meas_mode key decides, and a value that is not an integer gives 0
        // without searching on.
        const size_t eq = raw.find('=');
        if (!in_comm || eq == std::string_view::npos || t.empty() || t[0] == ';' ||
            !same_name(trimmed(raw.substr(0, eq)), "meas_mode"))
            continue;
        long long v = 0;
        if (!parse_int(std::string(trimmed(raw.substr(eq + 1))), v))
            return 0;
        return static_cast<int>(v);
    }
    return 0;
}

int compare_node_text(const std::string& a, const std::string& b) {
    return collate(a, b);
}

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// seen holds the device and inode of every folder visited, so a folder reached twice through links
// is scanned only once.
void scan(ArchiveTree& tree, const std::string& folder, TreeNode* parent,
          std::set<FolderId>& seen) {
    std::error_code ec;
    const std::string dir = with_separator(folder);
    // A link back up the tree would otherwise recurse until the stack ends.
    // The folder's identity is one stat, where its resolved path costs one
    // per path component: thousands of groups make the difference.
    struct stat st {};
    // stat follows links, so a link to a folder already visited has that folder's identity; a
    // folder that cannot be statted is skipped.
    if (::stat(dir.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
        return;
    std::vector<std::string> folders;
    bool group = false;
    // An error ends the listing and keeps what was read so far; names starting with '.' are
    // hidden.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code e2;
        if (it->is_directory(e2))
            folders.push_back(name);
        else if (name == group_file_name && it->is_regular_file(e2))
            group = true;
    }
    // Sorting before appending puts the siblings in collate order, the same order tree_insert_path
    // keeps.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return compare_node_text(a, b) < 0;
    });
    // The picture goes on the node of the folder that holds the group file; the scanned root
    // itself, with a null parent, gets none.
    if (group && parent) {
        parent->selected_index = picture_group;
        parent->image_index =
            read_group_mode(dir + group_file_name) == 1 ? picture_night_group : picture_group;
    }
    // Depth-first: each child's subtree is complete before its next sibling is appended.
    for (const auto& name : folders) {
        TreeNode* node = tree.append(parent, name);
        scan(tree, dir + name, node, seen);
    }
}

} // namespace

void scan_folder(ArchiveTree& tree, const std::string& folder, TreeNode* parent) {
    std::set<FolderId> seen;
    scan(tree, folder, parent, seen);
}

void fill_tree(ArchiveTree& tree, const std::string& data_folder) {
    tree.clear();
    scan_folder(tree, data_folder, nullptr);
}

TreeNode* find_node(const ArchiveTree& tree, const std::string& text) {
    const std::string want = case_fold(text);
    for (TreeNode* n = tree.first(); n; n = tree.next(n))
        if (case_fold(n->text) == want)
            return n;
    return nullptr;
}

// Empty parts are dropped, so "a//b/" gives a and b. Existing parts are matched by exact text from
// the top; if all exist it returns false with last at the deepest one (null for no parts).
// Otherwise the first missing part goes in before the first sibling that collates at or after it,
// and the rest are appended as a chain below. Example: with a[c] and path a/b/x, b is inserted
// before c, x goes under b, and last is x.
bool tree_insert_path(ArchiveTree& tree, const std::string& path, char sep, TreeNode*& last) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find(sep, pos);
        if (end == std::string::npos)
            end = path.size();
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    last = nullptr;
    TreeNode* parent = nullptr;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        TreeNode* found = nullptr;
        for (auto& n : tree.siblings(parent))
            if (n->text == parts[i]) {
                found = n.get();
                break;
            }
        if (!found)
            break;
        last = found;
        parent = found;
    }
    if (i == parts.size())
        return false;
    // The first missing part goes into sorted position among its siblings.
    auto& list = tree.siblings(parent);
    size_t at = list.size();
    for (size_t k = 0; k < list.size(); ++k)
        if (compare_node_text(list[k]->text, parts[i]) >= 0) {
            at = k;
            break;
        }
    last = tree.insert(parent, at, parts[i]);
    for (++i; i < parts.size(); ++i)
        last = tree.append(last, parts[i]);
    return true;
}

std::string trimmed_name(const std::string& name) {
    return trim(name);
}

// Returns an empty string for an acceptable trimmed name, else the message for its first problem;
// a null texts falls back to an empty LangTexts.
std::string folder_name_problem(const std::string& raw, const LangTexts* texts) {
    static const LangTexts none;
    const LangTexts& t = texts ? *texts : none;
    const std::string name = trim(raw);
    const std::string quoted = "\"" + name + "\"";
    if (name.empty())
        return fill_text(t, 606, {}, "The name is empty.");
    if (name == "." || name == "..")
        return fill_text(t, 607, {quoted}, "The name %1 is not allowed as a folder name.");
    if (name[0] == '.')
        return fill_text(t, 608, {quoted},
                         "The name %1 begins with \".\"; such folders are not shown in the "
                         "archive.");
    // size counts bytes, so a multi-byte character counts more than once toward the 200.
    if (name.size() > 200)
        return fill_text(t, 609, {quoted},
                         "The name %1 is too long for a folder name (at most 200 characters).");
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return fill_text(t, 610, {quoted}, "The name %1 contains a control character.");
        if (std::string("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return fill_text(t, 611, {quoted, std::string(1, static_cast<char>(c))},
                             "The name %1 contains the character '%2'; folder names cannot "
                             "hold any of / \\ : * ? \" < > |.");
    }
    if (name.back() == '.')
        return fill_text(t, 612, {quoted},
                         "The name %1 ends with \".\", which some file systems drop.");
    return {};
}

bool delete_below_data(const std::string& data_folder, const std::string& tree_path,
                       std::string* error) {
    // error is optional and is only written on failure.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (data_folder.empty())
        return fail("No data folder is set.");
    std::vector<std::string> parts;
    {
        size_t pos = 0;
        // Every part must be non-empty, not "." or "..", and free of backslashes; an empty path,
        // "a//b" or a trailing separator is refused.
        while (pos <= tree_path.size()) {
            size_t end = tree_path.find(tree_separator, pos);
            if (end == std::string::npos)
                end = tree_path.size();
            std::string part = tree_path.substr(pos, end - pos);
            if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos)
                return fail("The folder \"" + tree_path + "\" is not a folder of the archive.");
            parts.push_back(part);
            pos = end + 1;
        }
    }
    // At least two parts are required, so a top-level folder is never deleted.
    if (parts.size() < 2)
        return fail("The top folder \"" + tree_path + "\" of the archive cannot be deleted.");
    std::error_code ec;
    const fs::path base = fs::canonical(data_folder, ec);
    if (ec)
        return fail("The data folder " + data_folder + " cannot be found.");
    const fs::path target = fs::path(with_separator(data_folder) + tree_path);
    // symlink_status makes a dangling link count as present; a target that is already gone counts
    // as success.
    if (!fs::exists(fs::symlink_status(target, ec)))
        return true; // already gone
    // The folder that holds the target, with every link resolved, must lie
    // strictly inside the data folder; the target itself is removed as it is
    // (a link is removed, never what it points to).
    const fs::path holder = fs::canonical(target.parent_path(), ec);
    if (ec)
        return fail("The folder " + target.string() + " cannot be resolved.");
    auto rel = holder.lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".")
        return fail("The folder " + target.string() + " lies outside the data folder " +
                    data_folder + "; it was not deleted.");
    // When the target is a link, remove_all removes only the link.
    fs::remove_all(target, ec);
    if (ec)
        return fail("The folder " + target.string() + " could not be deleted: " + ec.message());
    return true;
}

} // namespace pelquor
