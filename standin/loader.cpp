// What the ASI loader and the player do around the module: its folder, its
// loading, key presses.
#include "standin/standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

// Empty until set_module_path is called; load_module takes the empty state as an error and returns
// null.
std::string the_module_path;

// In wide characters, so that names the code page cannot spell go too.
void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // Never through a link: it may lead back up, or out of the
            // folder. A test removes the links it makes.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Windows removes only an empty folder, so this comes after the entries and after the search
    // handle is closed. A folder that still holds a skipped link stays, and the failure is
    // ignored.
    RemoveDirectoryW(folder.c_str());
}

void remove_tree(const std::string& folder) {
    // A path that does not fit in MAX_PATH wide characters, terminator included, makes the
    // conversion return 0, and nothing is removed.
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH) > 0)
        remove_tree(std::wstring(wide));
}

// Holds the id of the process to wait for, a space, then the folder to remove.
constexpr char remove_after_variable[] = "TUNEBRIDGE_REMOVE_AFTER";

// A copy of the program started by remove_when_this_process_ends does that
// and nothing else, before main.
const bool removing_for_another_process = [] {
    char order[MAX_PATH + 16];
    if (GetEnvironmentVariableA(remove_after_variable, order, sizeof order) == 0)
        return false;
    char* folder = nullptr;
    // strtoul stops at the space behind the id: for "1234 C:\x" it gives 1234 and leaves folder
    // pointing at the space, hence folder + 1 below.
    const DWORD id = std::strtoul(order, &folder, 10);
    // Opening fails if the process is already gone, and the removal then starts at once. The wait
    // ends after 60 seconds at the latest, and the removal is tried even then.
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id)) {
        WaitForSingleObject(process, 60000);
        CloseHandle(process);
    }
    remove_tree(folder + 1);
    ExitProcess(0);
}();

} // namespace

// The removal runs in a second copy of this program, which inherits the order through its
// environment. This call returns without waiting for it.
void remove_when_this_process_ends(const std::string& folder) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    const std::string order = std::to_string(GetCurrentProcessId()) + " " + folder;
    SetEnvironmentVariableA(remove_after_variable, order.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The quotes keep a program path with spaces together as one argument.
    std::string command = "\"" + std::string(program) + "\"";
    // Started elsewhere than the current folder, which it would keep open.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    if (CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                       temp, &startup, &process)) {
        // Closing the handles does not end the new process.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Cleared even if the start failed, so that programs started later do not inherit the order
    // and take themselves for the remover.
    SetEnvironmentVariableA(remove_after_variable, nullptr);
}

WorkDir::WorkDir() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static unsigned serial = 0;
    // A folder left over under the same name makes the creation fail, and the next serial number
    // is tried.
    do {
        path_ = std::string(temp) + "tunebridge-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(serial++);
    } while (!CreateDirectoryA(path_.c_str(), nullptr));
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    previous_ = current;
    // The current folder belongs to the whole process, so nested WorkDirs must end in reverse
    // order for each to restore the right one.
    SetCurrentDirectoryA(path_.c_str());
}

WorkDir::~WorkDir() {
    // Leaves the folder first, since Windows does not remove a process's current folder.
    SetCurrentDirectoryA(previous_.c_str());
    remove_tree(path_);
}

void WorkDir::write_file(const std::string& name, const std::string& bytes) const {
    // Creates each parent in turn: for "a\b\c.mp3" first "a", then "a\b". Failures are ignored
    // here, as a parent may already exist.
    for (std::size_t slash = name.find_first_of("\\/"); slash != std::string::npos;
         slash = name.find_first_of("\\/", slash + 1))
        CreateDirectoryA((path_ + "\\" + name.substr(0, slash)).c_str(), nullptr);
    const std::string path = path_ + "\\" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "stand-in: cannot write %s\n", path.c_str());
        std::abort();
    }
    std::fclose(file);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

void WorkDir::add_track(const std::string& name, const std::string& folder) const {
    std::string bytes = mp3_frame_header;
    // At 256 bytes, track_length_ms computes 256 / 16 = 16 ms before it applies the minimum
    // length.
    bytes.resize(256, '\xFF');
    // The two are joined without a separator, so a non-empty folder has to end in a slash.
    write_file(folder + name, bytes);
}

void set_module_path(const std::string& path) {
    the_module_path = path;
    std::replace(the_module_path.begin(), the_module_path.end(), '/', '\\');
}
const std::string& module_path() { return the_module_path; }

HMODULE load_module() {
    if (the_module_path.empty()) {
        std::fprintf(stderr, "stand-in: no module path given on the command line\n");
        return nullptr;
    }
    return LoadLibraryA(the_module_path.c_str());
}

Span module_image(HMODULE module) {
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    // The size is that of the image as mapped in memory, not of the file on disk.
    return {base, nt->OptionalHeader.SizeOfImage};
}

// Calls the entry point directly, so the module stays mapped and the loader still counts it as
// loaded. The null last argument is what an unload by FreeLibrary passes; at process end it is
// non-null.
void send_detach_notice(HMODULE module) {
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    const Span image = module_image(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.address);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.address + dos->e_lfanew);
    const auto entry =
        reinterpret_cast<Entry>(image.address + nt->OptionalHeader.AddressOfEntryPoint);
    entry(module, DLL_PROCESS_DETACH, nullptr);
}

// Sends one transition only: a key sent down stays down until a second call releases it.
void send_key(WORD virtual_key, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

void press_key(WORD virtual_key) {
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = virtual_key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // One call for both events keeps other input from slipping in between press and release.
    SendInput(2, inputs, sizeof(INPUT));
}

void use_own_desktop() {
    static bool moved = false;
    if (moved)
        return;
    const std::string name = "tunebridge-e2e-" + std::to_string(GetCurrentProcessId());
    HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // Moves the calling thread only, and fails once that thread has windows or hooks, so install
    // calls this before game_window.
    if (desktop == nullptr || !SetThreadDesktop(desktop)) {
        std::fprintf(stderr, "stand-in: cannot move to a desktop of its own (error %lu)\n", GetLastError());
        std::abort();
    }
    moved = true;
}

} // namespace standin
