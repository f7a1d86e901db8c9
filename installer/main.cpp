// dax-installer: shows the installation wizard, or with "--type silent" installs the
// configured packages without a window.
#include "installer_globals.h"
#include "installer_target.h"
#include "installer_window.h"

#include <gtk/gtk.h>
#include <clocale>
#include <cstring>
#include <map>
#include <string>

// Arguments come as "--key value" pairs; anything else is ignored.
static std::map<std::string, std::string> parse_arguments(int argc, char **argv) {
  std::map<std::string, std::string> pairs;
  std::string key, value;
  for (int i = 1; i < argc; i++) {
    std::string a(argv[i]);
    if (a.compare(0, 2, "--") == 0) key = a;
    else value = a;
    if (!key.empty() && !value.empty()) {
      pairs[key] = value;
      key.clear();
      value.clear();
    }
  }
  return pairs;
}

static int run_silent(const std::string &resources) {
  InstallerTargetInfo info(resources);
  info.loadConfigurationFile();
  if (int e = info.configurationError()) return InstallerSilentExitCode(e);
  // Packages that ask for administrator rights get them through pkexec, or fail.
  info.requestAuthorizationIfNeededForPackages();
  info.process();
  int index = info.failedPackageIndex();
  if (index < 0) return 0;
  // Scripts calling us need to see the failure, each kind with its own status (README).
  int code = info.packages()[index]->errorCode();
  fprintf(stderr, "installer: package %d failed with error %d\n", index, code);
  return InstallerSilentExitCode(code);
}

int main(int argc, char **argv) {
  std::string resources = InstallerGlobals_resourceDirectory();
  std::map<std::string, std::string> pairs = parse_arguments(argc, argv);
  auto type = pairs.find("--type");
  if (type != pairs.end() && type->second == "silent") {
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    InstallerGlobals_initLocalization(resources);
    return run_silent(resources);
  }

  gtk_init(&argc, &argv);
  setlocale(LC_NUMERIC, "C");
  InstallerGlobals_initLocalization(resources);
  GtkCssProvider *css = gtk_css_provider_new();
  // Buttons and the table keep the compact sizes the layout is drawn for.
  gtk_css_provider_load_from_data(css,
                                  "button { min-height: 0; padding: 2px 10px; }\n"
                                  "treeview { font-size: 12px; }\n"
                                  "progressbar trough { min-height: 14px; border-radius: 4px; }\n"
                                  "progressbar progress { min-height: 14px; border-radius: 4px; }\n",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  {
    InstallerWindow window(resources);
    gtk_main();
  }
  return 0;
}
