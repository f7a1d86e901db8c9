// Texts and resource lookup of the installer.
#include "installer_globals.h"
#include "installer_target.h"

#include <glib.h>
#include <libintl.h>
#include <unistd.h>

#ifndef DAX_INSTALLER_RESOURCE_RELDIR
// Taken relative to the executable's directory, and used only when the build has not already
// defined it.
#define DAX_INSTALLER_RESOURCE_RELDIR "../share/dax-installer"
#endif

void InstallerGlobals_initLocalization(const std::string &resourceDir) {
  // The catalogues sit beside the resource directory: ".../share/dax-installer" leads to
  // ".../share/locale".
  gchar *locale = g_build_filename(resourceDir.c_str(), "..", "locale", nullptr);
  bindtextdomain(INSTALLER_TEXT_DOMAIN, locale);
  // Without this, gettext would convert the texts to the character set of the user's locale.
  bind_textdomain_codeset(INSTALLER_TEXT_DOMAIN, "UTF-8");
  g_free(locale);
}

// Follows the link to the running executable, so the result does not depend on the working
// directory: /opt/x/bin/setup gives /opt/x/share/dax-installer. If the link cannot be read, the
// bare relative path is returned.
std::string InstallerGlobals_resourceDirectory() {
  gchar *exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return std::string(DAX_INSTALLER_RESOURCE_RELDIR);
  gchar *dir = g_path_get_dirname(exe);
  gchar *res = g_build_filename(dir, DAX_INSTALLER_RESOURCE_RELDIR, nullptr);
  gchar *canon = g_canonicalize_filename(res, nullptr);
  std::string out(canon);
  g_free(canon);
  g_free(res);
  g_free(dir);
  g_free(exe);
  return out;
}

std::string InstallerGlobals_localizedString(const std::string &key) {
  if (key.empty()) return key;  // gettext("") would give the catalogue header
  return std::string(dgettext(INSTALLER_TEXT_DOMAIN, key.c_str()));
}

// The text to find must not be empty, since an empty one matches at every position and the loop
// would not end.
static void replace_all(std::string &s, const std::string &what, const std::string &with) {
  size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) {
    s.replace(pos, what.size(), with);
    // Stepping past the inserted text keeps a replacement that contains the searched text from
    // being expanded again.
    pos += with.size();
  }
}

// Translates first and fills in afterwards, so catalogue keys and translations carry the
// placeholders literally. With no shared target info they become empty.
std::string InstallerGlobals_localizedStringFromTemplate(const std::string &tmpl) {
  std::string s = InstallerGlobals_localizedString(tmpl);
  InstallerTargetInfo *info = InstallerTargetInfo::sharedTargetInfo();
  replace_all(s, "<product_name>", info ? info->installerName() : std::string());
  replace_all(s, "<product_version>", info ? info->installerVersion() : std::string());
  return s;
}

std::string InstallerGlobals_localizedErrorDescription(int code) {
  const char *text = nullptr;
  switch (code) {
  case INSTALLER_ERROR_UNPACK: text = "Failed to unpack the package"; break;
  case INSTALLER_ERROR_UNSUPPORTED: text = "Unsupported package type"; break;
  case INSTALLER_ERROR_TEMP_DIR: text = "Failed to create temporary directory"; break;
  case INSTALLER_ERROR_RUN_SCRIPT: text = "Failed to run the installation script"; break;
  case INSTALLER_ERROR_INSTALL: text = "Failed to install package"; break;
  // An empty result tells InstallerGlobals_failureDescription to ask the package for its own text.
  default: return std::string();
  }
  return InstallerGlobals_localizedStringFromTemplate(text);
}

// Both %d and %@ take the next argument, already a string, in order; one without an argument left
// vanishes, and other sequences are copied unchanged. "%d of %@" with {"2", "x"} gives "2 of x".
std::string InstallerGlobals_fillFormat(const std::string &format, const std::vector<std::string> &args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char c = format[i + 1];
      if (c == '%') { out += '%'; i++; continue; }
      if (c == 'd' || c == '@') {
        if (next < args.size()) out += args[next];
        next++;
        i++;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string InstallerGlobals_failureDescription(const InstallerTargetInfo &info) {
  int index = info.failedPackageIndex();
  if (index < 0) return std::string();
  const InstallerTargetPackage &p = *info.packages()[index];
  std::string text = InstallerGlobals_localizedErrorDescription(p.errorCode());
  if (text.empty()) text = p.getErrorDescription(p.errorCode());
  std::string quoted = text.empty() ? std::string() : InstallerGlobals_fillFormat(InstallerGlobals_localizedString("(\"%@\")"), {text});
  std::string label = p.isHidden()
                          ? InstallerGlobals_fillFormat(InstallerGlobals_localizedString("package #%d"), {std::to_string(index)})
                          : InstallerGlobals_fillFormat(InstallerGlobals_localizedString("\"%@\" package"), {p.packageName()});
  // Arguments are matched by position, so a translation has to keep the order code, quoted text,
  // package label.
  return InstallerGlobals_fillFormat(InstallerGlobals_localizedString("Installation failed with error %d %@ in %@."),
                                     {std::to_string(p.errorCode()), quoted, label});
}
