// Entry point of the studio. The window and the launch sequence live in AppDelegate.
#include <gtk/gtk.h>
#include <clocale>

#include "project/project.h"

int main(int argc, char **argv) {
  // Batch use (--info, --export) needs no window, camera or display.
  int handled = 0;
  int status = TAV_runCommandLine(argc, argv, &handled);
  if (handled) return status;
  g_setenv("GDK_GL", "legacy", TRUE);
  gtk_init(&argc, &argv);
  setlocale(LC_NUMERIC, "C");
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "DAX Animation");
  gtk_window_set_default_size(GTK_WINDOW(win), 800, 600);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
