// Entry point of the studio. The window and the launch sequence live in AppDelegate.
#include <gtk/gtk.h>
#include <clocale>

int main(int argc, char **argv) {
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
