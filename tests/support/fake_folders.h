// An in-memory tree of folders as the walk's FolderSource: each folder's
// entries in the order they were added, after "." and "..", an identity by
// node, told by the listing or asked at the open, links that open as their
// target (their entries tell the link's own identity), and folders that
// cannot be opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/folder_walk.h"

class FakeFolders {
public:
    struct Node {
        std::u16string name;
        std::u16string short_name;
        std::uint32_t attributes;
        std::vector<int> children;
        int target = -1;            // a link: the folder it opens as
        int opens_left = -1;        // opens that succeed before it refuses; -1 for all
        bool rewind_fails = false;  // it cannot be read a second time
        bool identity_known = true; // false: the source cannot tell its identity
        bool listed = true;         // its entry in its parent tells its identity
    };

    static constexpr int root = 0;

    FakeFolders() { nodes_.push_back(Node{u"", u"", entry_folder, {}}); }

    int file(int parent, std::u16string name, std::u16string short_name = u"",
             std::uint32_t attributes = 0) {
        return add(parent, std::move(name), std::move(short_name), attributes);
    }
    int folder(int parent, std::u16string name, std::u16string short_name = u"",
               std::uint32_t attributes = 0) {
        return add(parent, std::move(name), std::move(short_name), attributes | entry_folder);
    }
    // A symbolic link or junction to the folder target.
    int link(int parent, std::u16string name, int target) {
        const int n = add(parent, std::move(name), u"", entry_folder | entry_reparse_point);
        nodes_[n].target = target;
        return n;
    }
    Node& operator[](int n) { return nodes_[n]; }

    FolderSource source() { return FolderSource{this, open, next, rewind, close}; }

    int open_now = 0;                   // folders open at this moment
    int open_most = 0;                  // the most open at once
    std::vector<std::u16string> opened; // every path opened, in order
    int rewinds = 0;
    int identity_asks = 0; // opens that had to find the folder's identity

private:
    struct Open {
        int node;
        std::size_t next;
    };

    int add(int parent, std::u16string name, std::u16string short_name, std::uint32_t attributes) {
        nodes_.push_back(Node{std::move(name), std::move(short_name), attributes, {}});
        const int n = static_cast<int>(nodes_.size()) - 1;
        nodes_[parent].children.push_back(n);
        return n;
    }

    static bool same_name(const std::u16string& a, const std::u16string& b) {
        if (a.empty() || a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
            if (lower(a[i]) != lower(b[i]))
                return false;
        }
        return true;
    }

    FolderIdentity identity_of(int n) const {
        return FolderIdentity{7, static_cast<std::uint64_t>(n) + 1000, nodes_[n].identity_known};
    }

    int resolve(int n) const {
        for (int hops = 0; nodes_[n].target >= 0 && hops < 64; ++hops)
            n = nodes_[n].target;
        return n;
    }

    // The folder at path, each part by its long or short name; -1 for none.
    int find(const std::u16string& path) const {
        int n = root;
        std::size_t start = 0;
        while (start < path.size()) {
            const std::size_t end = path.find(u'\\', start);
            if (end == std::u16string::npos)
                return -1;
            const std::u16string part = path.substr(start, end - start);
            int found = -1;
            for (int child : nodes_[n].children) {
                if ((nodes_[child].attributes & entry_folder) != 0 &&
                    (same_name(nodes_[child].name, part) ||
                     same_name(nodes_[child].short_name, part)))
                    found = child;
            }
            if (found < 0)
                return -1;
            n = resolve(found);
            start = end + 1;
        }
        return n;
    }

    static void* open(void* context, const std::uint16_t* path, std::size_t length,
                      FolderIdentity* identity) {
        auto& f = *static_cast<FakeFolders*>(context);
        const std::u16string p(reinterpret_cast<const char16_t*>(path), length);
        f.opened.push_back(p);
        const int n = f.find(p);
        if (n < 0 || f.nodes_[n].opens_left == 0)
            return nullptr;
        if (f.nodes_[n].opens_left > 0)
            --f.nodes_[n].opens_left;
        if (identity != nullptr && !identity->known) {
            ++f.identity_asks;
            *identity = f.identity_of(n);
        }
        if (++f.open_now > f.open_most)
            f.open_most = f.open_now;
        return new Open{n, 0};
    }

    static bool next(void* context, void* folder, FolderEntry& entry) {
        auto& f = *static_cast<FakeFolders*>(context);
        auto& o = *static_cast<Open*>(folder);
        static const std::uint16_t dot[] = {'.', '.'};
        if (o.next < 2) {
            entry = FolderEntry{dot, o.next + 1, nullptr, 0, entry_folder, nullptr, {}, {}, false};
            ++o.next;
            return true;
        }
        const std::vector<int>& children = f.nodes_[o.node].children;
        if (o.next - 2 >= children.size())
            return false;
        const int child = children[o.next++ - 2];
        const Node& n = f.nodes_[child];
        entry = FolderEntry{reinterpret_cast<const std::uint16_t*>(n.name.data()),
                            n.name.size(),
                            reinterpret_cast<const std::uint16_t*>(n.short_name.data()),
                            n.short_name.size(),
                            n.attributes,
                            &n,
                            (n.attributes & entry_folder) != 0 && n.listed ? f.identity_of(child)
                                                                           : FolderIdentity{},
                            {},
                            false};
        return true;
    }

    static bool rewind(void* context, void* folder) {
        auto& f = *static_cast<FakeFolders*>(context);
        auto& o = *static_cast<Open*>(folder);
        ++f.rewinds;
        o.next = 0;
        return !f.nodes_[o.node].rewind_fails;
    }

    static void close(void* context, void* folder) {
        --static_cast<FakeFolders*>(context)->open_now;
        delete static_cast<Open*>(folder);
    }

    std::vector<Node> nodes_;
};
