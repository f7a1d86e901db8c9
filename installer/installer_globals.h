// Texts of the installer: its own gettext domain, the product templates, error texts, and
// the folder of its resources next to the program.
#pragma once
#include <string>
#include <vector>

#define INSTALLER_TEXT_DOMAIN "dax-installer"

// Binds the text domain to <resources>/../locale; call once at start.
void InstallerGlobals_initLocalization(const std::string &resourceDir);
// The folder of the resources relative to the running program (../share/dax-installer).
std::string InstallerGlobals_resourceDirectory();

std::string InstallerGlobals_localizedString(const std::string &key);
// localizedString, then "<product_name>" and "<product_version>" replaced literally.
std::string InstallerGlobals_localizedStringFromTemplate(const std::string &tmpl);
// The installer's text for one of its own error codes; empty for any other code.
std::string InstallerGlobals_localizedErrorDescription(int code);

class InstallerTargetInfo;
// The summary's description of the first failed package ("Installation failed with error
// ... in ... package."), or empty when no package failed.
std::string InstallerGlobals_failureDescription(const InstallerTargetInfo &info);

// Fills "%d" and "%@" in order with args ("%%" is a percent sign). Translated texts are
// formats too, so they must never reach printf.
std::string InstallerGlobals_fillFormat(const std::string &format, const std::vector<std::string> &args);
