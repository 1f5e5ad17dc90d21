// Windows shortcuts in the MP3 folder: the host resolves them through the
// shell's link object, and a test makes real ones with it.
#include "standin/standin.h"

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

// COM for the calling thread while it lives. Multithreaded: a
// single-threaded apartment would give the thread a window, and a thread
// with a window can no longer move to a desktop of its own.
class ComScope {
public:
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope() {
        if (initialised_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

// A shell link object with its file interface; both null when COM gave none.
class ShellLink {
public:
    ShellLink() {
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IShellLinkA, reinterpret_cast<void**>(&link_))) &&
            FAILED(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_))))
            file_ = nullptr;
    }
    ~ShellLink() {
        if (file_ != nullptr)
            file_->Release();
        if (link_ != nullptr)
            link_->Release();
    }
    ShellLink(const ShellLink&) = delete;
    ShellLink& operator=(const ShellLink&) = delete;

    IShellLinkA* link() const { return file_ != nullptr ? link_ : nullptr; }
    IPersistFile* file() const { return file_; }

private:
    IShellLinkA* link_ = nullptr;
    IPersistFile* file_ = nullptr;
};

std::wstring wide(const std::string& text) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), units);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

std::optional<std::string> resolve_shortcut(const std::string& path) {
    ComScope com;
    ShellLink shortcut;
    if (shortcut.link() == nullptr || FAILED(shortcut.file()->Load(wide(path).c_str(), STGM_READ)))
        return std::nullopt;
    char target[shortcut_target_room] = {};
    if (shortcut.link()->GetPath(target, sizeof target, nullptr, 0) != S_OK || target[0] == '\0')
        return std::nullopt;
    return std::string(target);
}

void WorkDir::add_shortcut(const std::string& name, const std::string& target,
                           const std::string& folder) const {
    write_file(folder + name, "");
    const std::string path = path_ + "\\" + folder + name;
    char full_target[shortcut_target_room] = {};
    const DWORD full_length =
        GetFullPathNameA(target.c_str(), sizeof full_target, full_target, nullptr);
    bool saved = false;
    {
        // The link goes out through its stream: IPersistFile::Save would also
        // start Wine's menu builder on it, a process of its own that keeps
        // the folder open after the test is done with it.
        ComScope com;
        ShellLink shortcut;
        IPersistStream* persist = nullptr;
        IStream* stream = nullptr;
        saved = shortcut.link() != nullptr && SUCCEEDED(shortcut.link()->SetPath(target.c_str())) &&
                SUCCEEDED(shortcut.link()->QueryInterface(IID_IPersistStream,
                                                          reinterpret_cast<void**>(&persist))) &&
                SUCCEEDED(SHCreateStreamOnFileW(wide(path).c_str(), STGM_CREATE | STGM_WRITE,
                                                &stream)) &&
                SUCCEEDED(persist->Save(stream, TRUE));
        if (stream != nullptr)
            stream->Release();
        if (persist != nullptr)
            persist->Release();
    }
    const std::optional<std::string> resolved = resolve_shortcut(path);
    if (!saved || full_length == 0 || full_length >= sizeof full_target || resolved != full_target) {
        std::fprintf(stderr, "stand-in: cannot make %s a shortcut to %s (it resolves to %s)\n",
                     path.c_str(), target.c_str(), resolved ? resolved->c_str() : "nothing");
        std::abort();
    }
}

} // namespace standin
