// installer/install_journal.cpp — the note of an install or uninstall at work.
#include "installer/install_journal.h"
#include "installer/file_pack.h"
#include "installer/install_places.h"
#include "installer/install_write.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Doubles as the file's signature: journal_read takes a note only if its first line equals this
// text exactly, so changing a word makes notes already on disk unreadable.
constexpr const char header[] =
    "; Copper Kettle's installer at work; its next run finishes what this names, then removes it\n";

// Matches only at the start of the line and with the "=" included: "Record=1" with key "Record"
// gives "1". Without a match, out is left as it was.
bool value_of(const std::string& line, const char* key, std::string* out)
{
    std::string k = std::string(key) + "=";
    if (line.compare(0, k.size(), k) != 0) return false;
    *out = line.substr(k.size());
    return true;
}

}  // namespace

std::string journal_path() { return places_home() + "/" + journal_file; }

bool journal_read(install_journal* j)
{
    *j = install_journal{};
    std::vector<std::string> lines;
    // The 64 bytes beyond PATH_MAX leave room for the key, the longest being the 16 of
    // "DesktopShortcut=".
    if (!list_lines_read(AT_FDCWD, journal_path().c_str(), PATH_MAX + 64, &lines)) return false;
    if (lines.empty() || lines[0] + "\n" != header) return false;
    for (const std::string& l : lines) {
        // Every line is kept, unknown keys too, so that journal_restore can put the note back
        // whole.
        j->text += l + "\n";
        std::string v;
        // A path that is empty or not absolute is passed over. A repeated key overrides the
        // earlier value, except MadeFolder, which adds up.
        if (value_of(l, "Installing", &v) && !v.empty() && v[0] == '/') j->installing = v;
        else if (value_of(l, "Removing", &v) && !v.empty() && v[0] == '/') j->removing = v;
        else if (value_of(l, "Record", &v)) j->record = v == "1";
        else if (value_of(l, "DesktopShortcut", &v) && !v.empty() && v[0] == '/') j->shortcut = v;
        else if (value_of(l, "MadeFolder", &v) && !v.empty() && v[0] == '/') j->made.push_back(v);
    }
    j->present = true;
    return true;
}

// Replaces the whole note, so a caller must first merge in what it wants kept, as install_files
// does with the earlier made folders.
bool journal_write(const install_journal& j)
{
    std::string text = header;
    if (!j.installing.empty()) text += "Installing=" + j.installing + "\n";
    if (!j.removing.empty()) text += "Removing=" + j.removing + "\n";
    if (j.record) text += "Record=1\n";
    if (!j.shortcut.empty()) text += "DesktopShortcut=" + j.shortcut + "\n";
    for (const std::string& m : j.made) text += "MadeFolder=" + m + "\n";
    std::string home = places_home();
    install_remove_stale(home.c_str(), journal_file);
    return install_write_bytes(home.c_str(), journal_file, text.data(), text.size(), 0644) == write_done;
}

bool journal_restore(const install_journal& before)
{
    // Also the case after a failed journal_read, which leaves present false.
    if (!before.present) {
        journal_remove();
        return true;
    }
    std::string home = places_home();
    return install_write_bytes(home.c_str(), journal_file, before.text.data(), before.text.size(), 0644) == write_done;
}

void journal_remove()
{
    unlink(journal_path().c_str());
    install_remove_stale(places_home().c_str(), journal_file);
}

bool journal_names(const install_journal& j, const std::string& folder)
{
    // Unset paths are skipped; the resolved comparison also matches two spellings of one folder.
    for (const std::string& f : {j.installing, j.removing})
        if (!f.empty() && (same_folder(f, folder) || places_resolved(f) == places_resolved(folder))) return true;
    return false;
}
