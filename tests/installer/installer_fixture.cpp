/*
 * Builds on disk what an installer reads: an installer.plist and archives in a packages folder
 * beside it. Plist trees are put together from the root down, and a node handed to a dictionary or
 * array belongs to it from then on, so freeing the root frees the tree. Archives come about in two
 * ways: one stages files in a temporary folder and runs the system tar on them, the other writes
 * the header blocks byte by byte. Failures come back as false or -1 for the calling test to assert
 * on.
 */
#include "installer_fixture.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace installertest {

// The caller owns the result until it is set into a parent.
plist_t translations(const std::vector<std::pair<std::string, std::string>> &pairs) {
  plist_t d = plist_new_dict();
  for (const auto &p : pairs) plist_dict_set_item(d, p.first.c_str(), plist_new_string(p.second.c_str()));
  return d;
}

bool writePlist(const std::string &path, plist_t node) {
  char *xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(node, &xml, &len);
  // xml stays null when the conversion fails, which makes the result false; free accepts null.
  bool ok = xml && g_file_set_contents(path.c_str(), xml, len, nullptr);
  free(xml);
  return ok;
}

bool writeConfiguration(const std::string &resources, const std::vector<PackageEntry> &packages,
                        const std::vector<std::string> &applicationsToClose, const std::string &product,
                        const std::string &version) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "name", translations({{"en", product}}));
  plist_dict_set_item(root, "version", plist_new_string(version.c_str()));
  plist_t list = plist_new_array();
  for (const PackageEntry &p : packages) {
    plist_t d = plist_new_dict();
    if (!p.name.empty()) plist_dict_set_item(d, "name", translations({{"en", p.name}}));
    plist_dict_set_item(d, "version", plist_new_string("1.0"));
    plist_dict_set_item(d, "file", plist_new_string(p.file.c_str()));
    plist_dict_set_item(d, "type", plist_new_string(p.type.c_str()));
    plist_dict_set_item(d, "hidden", plist_new_bool(p.hidden));
    plist_dict_set_item(d, "request_privileges", plist_new_bool(p.privileges));
    plist_array_append_item(list, d);
  }
  plist_dict_set_item(root, "packages", list);
  plist_t apps = plist_new_array();
  for (const std::string &a : applicationsToClose) plist_array_append_item(apps, plist_new_string(a.c_str()));
  plist_dict_set_item(root, "applications_to_close", apps);
  g_mkdir_with_parents((resources + "/packages").c_str(), 0755);
  bool ok = writePlist(resources + "/installer.plist", root);
  plist_free(root);
  return ok;
}

int runArgv(const std::vector<std::string> &argv, const char *cwd, std::string *out) {
  std::vector<gchar *> args;
  for (const std::string &a : argv) args.push_back(const_cast<gchar *>(a.c_str()));
  args.push_back(nullptr);
  gchar *so = nullptr;
  gint status = 0;
  // Without out the child writes to the test's own standard output. The path search lets a bare
  // name such as msgfmt work beside absolute paths.
  if (!g_spawn_sync(cwd, args.data(), nullptr, GSpawnFlags(G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_SEARCH_PATH), nullptr, nullptr, out ? &so : nullptr,
                    nullptr, &status, nullptr))
    return -1;
  if (out) *out = so ? so : "";
  g_free(so);
  // Death by a signal is reported the way a shell does it: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool makeTarPackage(const std::string &resources, const std::string &file, const std::string &script,
                    plist_t errorsPlist) {
  gchar *stage = g_dir_make_tmp("pkgstage-XXXXXX", nullptr);
  if (!stage) return false;
  std::string dir(stage);
  g_free(stage);
  bool ok = g_file_set_contents((dir + "/install.sh").c_str(), script.c_str(), -1, nullptr);
  // install.sh is a relative name, so tar must run with the stage folder as its working directory.
  std::vector<std::string> argv{"/usr/bin/tar", "cf", resources + "/packages/" + file, "install.sh"};
  if (errorsPlist) {
    plist_t info = plist_new_dict();
    // The dictionary takes over what it is given, so it gets a copy and the caller still frees
    // errorsPlist.
    plist_dict_set_item(info, "Errors", plist_copy(errorsPlist));
    ok = ok && writePlist(dir + "/Info.plist", info);
    plist_free(info);
    argv.push_back("Info.plist");
  }
  g_mkdir_with_parents((resources + "/packages").c_str(), 0755);
  ok = ok && runArgv(argv, dir.c_str()) == 0;
  runArgv({"/bin/rm", "-rf", dir});
  return ok;
}

static void octal(char *field, size_t width, unsigned long value) {
  // Zero-padded octal that leaves room for the final NUL: 0644 in a width of 8 becomes "0000644".
  snprintf(field, width, "%0*lo", (int)width - 1, value);
}

bool writeRawTar(const std::string &path, const std::vector<TarMember> &members) {
  std::string out;
  for (const TarMember &m : members) {
    char h[512];
    memset(h, 0, sizeof h);
    strncpy(h, m.name.c_str(), 99);
    octal(h + 100, 8, m.type == '5' ? 0755 : 0644);
    octal(h + 108, 8, 0);
    octal(h + 116, 8, 0);
    // Only regular files have data blocks; a link keeps its target in the header and has size 0.
    size_t size = m.type == '0' ? m.content.size() : 0;
    octal(h + 124, 12, size);
    octal(h + 136, 12, 1700000000);
    h[156] = m.type;
    if (m.type == '2') strncpy(h + 157, m.content.c_str(), 99);
    memcpy(h + 257, "ustar", 6);
    memcpy(h + 263, "00", 2);
    // The checksum counts its own field as eight spaces, so this comes after the other fields are
    // filled in.
    memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    snprintf(h + 148, 8, "%06o", sum);
    out.append(h, 512);
    if (size) {
      out += m.content;
      // Data is padded to whole blocks: 5 bytes get 507 zeros, and 512 bytes get none thanks to
      // the outer modulo.
      out.append((512 - size % 512) % 512, '\0');
    }
  }
  // Two zero blocks mark the end of the archive.
  out.append(1024, '\0');
  return g_file_set_contents(path.c_str(), out.data(), out.size(), nullptr);
}

} // namespace installertest
