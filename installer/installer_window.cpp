// The wizard window and its pages: introduction, applications to close, progress, summary
// (and the installation-type page, which can be added but is not in the sequence).
#include "installer_window.h"
#include "installer_globals.h"
#include "installer_target.h"

#include <algorithm>
#include <cstdio>

// Shows the wizard and drives the installation from it. A click on Next or Previous goes through
// the window to the current page, which may act first and then asks the window to move;
// showPageWithIndex() updates sidebar, caption and buttons and finally calls the new page's
// onPageLoaded(). Pages share the window's InstallerTargetInfo: one page waits until the listed
// applications are gone, the next runs the packages, and the last reads the result. Pages must
// exist before layout(), and layout() must run before the first page is shown.
#define L(s) InstallerGlobals_localizedString(s)
// Texts holding <product_name> or <product_version> must go through T; L would show the
// placeholders as they stand.
#define T(s) InstallerGlobals_localizedStringFromTemplate(s)

// ---------------------------------------------------------------- shared look

GdkPixbuf *InstallerGlobals_image(const std::string &resourceDir, const char *name) {
  gchar *path = g_build_filename(resourceDir.c_str(), name, nullptr);
  // The caller owns the returned reference. A missing or unreadable picture is only logged and
  // gives null, so each caller has to cope without it.
  GdkPixbuf *pb = gdk_pixbuf_new_from_file(path, nullptr);
  if (!pb) fprintf(stderr, "installer: missing image %s\n", path);
  g_free(path);
  return pb;
}

void InstallerGlobals_setFont(GtkWidget *label, int points, bool bold) {
  // Sizes are in the window's points, which are pixels at scale 1.
  PangoAttrList *attrs = pango_attr_list_new();
  // Absolute sizes are in Pango units, so 13 becomes 13 * PANGO_SCALE = 13312. An absolute size
  // ignores the screen's font resolution, which keeps the text within the fixed frames.
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(points * PANGO_SCALE));
  // The new list replaces the label's former attributes. updateSidebarItemsView() relies on this
  // to switch a label between bold and normal.
  pango_attr_list_insert(attrs, pango_attr_weight_new(bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  // The label holds its own reference to the list.
  pango_attr_list_unref(attrs);
}

static GtkWidget *make_label(const std::string &text, int points, bool bold, bool wrap, float xalign) {
  GtkWidget *l = gtk_label_new(text.c_str());
  InstallerGlobals_setFont(l, points, bold);
  gtk_label_set_xalign(GTK_LABEL(l), xalign);
  gtk_label_set_yalign(GTK_LABEL(l), 0.0f);
  if (wrap) {
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
  } else {
    // Without wrapping, a long text ends in an ellipsis rather than demanding more width than its
    // frame has.
    gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
  }
  // xalign moves the block of text as a whole; the lines of a wrapped text are centred against
  // each other only by the justification.
  if (xalign == 0.5f) gtk_label_set_justify(GTK_LABEL(l), GTK_JUSTIFY_CENTER);
  return l;
}

// Frames are given with the origin at the bottom left, as the layout is written.
static void move_bl(GtkWidget *fixed, GtkWidget *w, int parentH, int x, int y, int wd, int ht) {
  if (GTK_IS_LABEL(w) && gtk_label_get_line_wrap(GTK_LABEL(w))) {
    // A fixed container asks for heights without a width: a wrapping label answers for
    // its narrowest width unless told how many characters it may use.
    int chars = std::max(wd / 8, 1);
    // About 8 pixels are reckoned per character, so a frame 400 wide allows 50 characters.
    gtk_label_set_width_chars(GTK_LABEL(w), chars);
    gtk_label_set_max_width_chars(GTK_LABEL(w), chars);
  }
  // At least 1 is requested, since GTK reads -1 as "natural size" and refuses anything below it.
  // Small windows can bring the computed frames down to that.
  gtk_widget_set_size_request(w, std::max(wd, 1), std::max(ht, 1));
  // The y axis is turned over here: in a parent 400 high, a frame with y 50 and height 30 gets its
  // top at 400 - 50 - 30 = 320. The widget must already be a child of fixed, which is why widgets
  // are first put at 0, 0.
  gtk_fixed_move(GTK_FIXED(fixed), w, x, parentH - y - ht);
}

// ---------------------------------------------------------------- InstallerPage

InstallerPage::InstallerPage(InstallerWindow *window, const char *nameTemplate, const char *captionTemplate)
    : m_installerWindow(window), m_nameTemplate(nameTemplate), m_captionTemplate(captionTemplate) {
  // Two nested containers: the window sizes the outer one to fill the box, and layout() keeps the
  // inner one within the page's margins.
  m_pageView = gtk_fixed_new();
  m_contentView = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(m_pageView), m_contentView, 0, 0);
}

std::string InstallerPage::caption() const { return T(m_captionTemplate); }
std::string InstallerPage::name() const { return T(m_nameTemplate); }
std::string InstallerPage::nextButtonTitle() const { return L("Next"); }
std::string InstallerPage::prevButtonTitle() const { return L("Previous"); }
// By default a page moves on at once; pages with something to check or finish override this.
void InstallerPage::onNext() { m_installerWindow->showNextPage(); }
void InstallerPage::onPrev() { m_installerWindow->showPrevPage(); }
void InstallerPage::onPageLoaded() {
  m_installerWindow->setNextButtonEnabled(true);
  m_installerWindow->setPrevButtonEnabled(true);
}

void InstallerPage::place(GtkWidget *w, int x, int y, int wd, int ht) {
  // layout() runs again at every resize, so a widget is added on its first call and only moved on
  // later ones. The frame is measured against m_contentH, therefore InstallerPage::layout() has to
  // run before any place().
  if (!gtk_widget_get_parent(w)) {
    gtk_fixed_put(GTK_FIXED(m_contentView), w, 0, 0);
    m_placed.push_back(w);
    m_frames.push_back(GdkRectangle{x, y, wd, ht});
  }
  move_bl(m_contentView, w, m_contentH, x, y, wd, ht);
}

void InstallerPage::layout(int width, int height) {
  // The content area keeps its margins as the page grows.
  m_contentW = width - m_contentMarginW;
  // 44 pixels stay free below and 44 above. The side margins come from the page: an x of 20 with a
  // margin sum of 40 leaves 20 on each side.
  m_contentH = height - 88;
  move_bl(m_pageView, m_contentView, height, m_contentX, 44, m_contentW, m_contentH);
}

// ---------------------------------------------------------------- pages

class IntroductionPage : public InstallerPage {
public:
  explicit IntroductionPage(InstallerWindow *w)
      : InstallerPage(w, "Introduction", "Welcome to <product_name> <product_version> Installer") {
    m_text = make_label(L("You will be guided through the steps necessary to install this software."), 13, false, true, 0.0f);
  }
  bool canShowPrevButton() const override { return false; }
  std::string nextButtonTitle() const override { return L("Install"); }
  void layout(int width, int height) override {
    InstallerPage::layout(width, height);
    // A y of contentHeight() - 50 with height 50 puts the text against the top edge, whatever the
    // page height.
    place(m_text, 0, contentHeight() - 50, contentWidth(), 50);
  }

private:
  GtkWidget *m_text;
};

class InstallationTypePage : public InstallerPage {
public:
  // Has no content or behaviour of its own; it shows its caption and moves on by the base class's
  // rules.
  explicit InstallationTypePage(InstallerWindow *w) : InstallerPage(w, "Installation type", "Standard install") {}
};

class CloseApplicationPage : public InstallerPage {
public:
  explicit CloseApplicationPage(InstallerWindow *w) : InstallerPage(w, "Applications", "Please close the following applications to continue") {
    m_contentX = 20;
    m_contentMarginW = 40;
    m_text = make_label(L("The following applications should be closed before continuing the installation:"), 13, false, true, 0.0f);
    // Column 0 is the icon name, 1 the process name and 2 the path; the view's columns and
    // reload() use these numbers.
    m_store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    m_table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_store));
    // The view now holds the only reference, so m_store is valid just as long as m_table lives.
    g_object_unref(m_store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(m_table), FALSE);
    gtk_tree_view_set_reorderable(GTK_TREE_VIEW(m_table), FALSE);
    gtk_widget_set_can_focus(m_table, FALSE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_table)), GTK_SELECTION_BROWSE);

    GtkCellRenderer *icon = gtk_cell_renderer_pixbuf_new();
    g_object_set(icon, "stock-size", GTK_ICON_SIZE_MENU, nullptr);
    gtk_cell_renderer_set_fixed_size(icon, 30, 18);
    GtkTreeViewColumn *c0 = gtk_tree_view_column_new_with_attributes("icon", icon, "icon-name", 0, nullptr);
    gtk_tree_view_column_set_sizing(c0, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(c0, 30);
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_table), c0);

    GtkCellRenderer *name = gtk_cell_renderer_text_new();
    g_object_set(name, "ellipsize", PANGO_ELLIPSIZE_END, "height", 18, "ypad", 0, nullptr);
    GtkTreeViewColumn *c1 = gtk_tree_view_column_new_with_attributes("name", name, "text", 1, nullptr);
    gtk_tree_view_column_set_sizing(c1, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(c1, 100);
    gtk_tree_view_column_set_min_width(c1, 100);
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_table), c1);

    GtkCellRenderer *desc = gtk_cell_renderer_text_new();
    g_object_set(desc, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, "height", 18, "ypad", 0, "foreground", "#555555", nullptr);
    m_descColumn = gtk_tree_view_column_new_with_attributes("description", desc, "text", 2, nullptr);
    gtk_tree_view_column_set_sizing(m_descColumn, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_table), m_descColumn);

    m_scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_scroll), GTK_SHADOW_IN);
    // The external policy shows no scroll bars yet still lets the list be smaller than its rows.
    // With the "never" policy a long list would push the page beyond its frame.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroll), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    gtk_container_add(GTK_CONTAINER(m_scroll), m_table);
  }
  ~CloseApplicationPage() override {
    // The timer and the dialog's signal both carry a plain pointer to this page, so both must be
    // gone before it is.
    stopChecking();
    closeAlert();
  }
  std::string nextButtonTitle() const override { return L("Continue"); }
  std::string prevButtonTitle() const override { return L("Back"); }
  void layout(int width, int height) override {
    InstallerPage::layout(width, height);
    place(m_text, 0, contentHeight() - 60, contentWidth(), 60);
    place(m_scroll, 0, 0, contentWidth(), contentHeight() - 60);
    // The icon and name columns take 30 + 100, the path gets the rest: 400 of a content width of
    // 530.
    gtk_tree_view_column_set_fixed_width(m_descColumn, std::max(contentWidth() - 130, 1));
  }
  void onPageLoaded() override {
    InstallerPage::onPageLoaded();
    gtk_widget_set_sensitive(m_table, TRUE);
    std::vector<InstallerRunningApplication> apps = m_installerWindow->targetInfo()->applicationsToClose();
    // With nothing to close the page is passed over at once, and the return keeps the check from
    // being started for a page already left.
    if (apps.empty()) {
      m_installerWindow->showNextPage();
      return;
    }
    reload(apps);
    startChecking();
  }
  void onNext() override {
    // Looks again instead of relying on the list shown, which can be up to a second old.
    std::vector<InstallerRunningApplication> apps = m_installerWindow->targetInfo()->applicationsToClose();
    if (apps.empty()) {
      stopChecking();
      m_installerWindow->showNextPage();
      return;
    }
    // One question at a time; a second dialog would overwrite the pointer needed to close the
    // first.
    if (m_alert) return;
    std::string count = std::to_string(apps.size());
    std::string message = InstallerGlobals_fillFormat(L("Do you want to force all of the listed applications to quit?"), {count});
    std::string info = InstallerGlobals_fillFormat(L("All of the listed applications should be closed before continuing the installation."), {count});
    // The finished text goes in as an argument to "%s", so a percent sign in a translation is not
    // taken for a format. The one-second check keeps running while the dialog is open, and it
    // closes the dialog if the applications end by themselves.
    m_alert = gtk_message_dialog_new(GTK_WINDOW(m_installerWindow->window()), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(m_alert), "%s", info.c_str());
    gtk_dialog_add_button(GTK_DIALOG(m_alert), InstallerGlobals_fillFormat(L("Cancel"), {count}).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(m_alert), InstallerGlobals_fillFormat(L("Force Applications to Quit"), {count}).c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(m_alert), GTK_RESPONSE_ACCEPT);
    gtk_window_set_title(GTK_WINDOW(m_alert), "");
    g_signal_connect(m_alert, "response", G_CALLBACK(on_alert_response), this);
    gtk_widget_show_all(m_alert);
  }
  void onPrev() override {
    stopChecking();
    closeAlert();
    m_installerWindow->showPrevPage();
  }

private:
  static void on_alert_response(GtkDialog *, gint response, gpointer data) {
    CloseApplicationPage *self = static_cast<CloseApplicationPage *>(data);
    // Any answer closes the question. Cancel and closing the dialog by its frame both end here and
    // change nothing else.
    self->closeAlert();
    if (response != GTK_RESPONSE_ACCEPT) return;
    // Sending the signals runs nested main loops in which the timer could fire and change the page
    // midway, so it rests until they are sent.
    self->stopChecking();
    self->m_installerWindow->targetInfo()->forceOpennedApplicationToQuit();
    // Started before the immediate check on purpose: if everything has closed already, that check
    // stops the timer again. In the other order it would go on ticking for a page already left.
    self->startChecking();
    self->checkOpenedApplications();
  }
  static gboolean on_timer(gpointer data) {
    static_cast<CloseApplicationPage *>(data)->checkOpenedApplications();
    // The check may have removed this very source; GLib then ignores the return value.
    return G_SOURCE_CONTINUE;
  }
  void checkOpenedApplications() {
    std::vector<InstallerRunningApplication> apps = m_installerWindow->targetInfo()->applicationsToClose();
    if (apps.empty()) {
      // The timer and the question are put away before the page changes, so neither can act on a
      // page that is no longer shown.
      stopChecking();
      closeAlert();
      m_installerWindow->showNextPage();
      gtk_widget_set_sensitive(m_table, TRUE);
    }
    reload(apps);
  }
  void startChecking() {
    // onPageLoaded() can run again after going back, and the guard keeps a second timer from
    // starting beside the first.
    if (!m_timer) m_timer = g_timeout_add_seconds(1, on_timer, this);
  }
  void stopChecking() {
    if (m_timer) g_source_remove(m_timer);
    // Zero means "not running"; a stale id would make the next stop remove a source that no longer
    // exists.
    m_timer = 0;
  }
  void closeAlert() {
    if (m_alert) gtk_widget_destroy(m_alert);
    m_alert = nullptr;
  }
  void reload(const std::vector<InstallerRunningApplication> &apps) {
    gtk_list_store_clear(m_store);
    GtkIconTheme *theme = gtk_icon_theme_get_default();
    for (const InstallerRunningApplication &a : apps) {
      // The process name doubles as an icon name when the theme knows it; otherwise the general
      // icon for programs is shown.
      const char *icon = gtk_icon_theme_has_icon(theme, a.name.c_str()) ? a.name.c_str() : "application-x-executable";
      GtkTreeIter it;
      gtk_list_store_append(m_store, &it);
      gtk_list_store_set(m_store, &it, 0, icon, 1, a.name.c_str(), 2, a.description.c_str(), -1);
    }
  }

  GtkWidget *m_text;
  GtkWidget *m_scroll;
  GtkWidget *m_table;
  GtkListStore *m_store;            // icon name, name, path
  GtkTreeViewColumn *m_descColumn;  // as wide as the content area
  GtkWidget *m_alert = nullptr;     // the force-quit question while it is open
  guint m_timer = 0;                // the one-second check
};

class ProgressPage;
static ProgressPage *s_sharedProgressPage = nullptr;

class ProgressPage : public InstallerPage {
public:
  explicit ProgressPage(InstallerWindow *w) : InstallerPage(w, "Progress", "Installing <product_name> <product_version>") {
    m_contentX = 10;
    m_contentMarginW = 20;
    m_bar = gtk_progress_bar_new();
    // Each pulse moves the block by a twentieth of the bar. At one pulse every 80 ms it crosses in
    // roughly 20 * 80 = 1600 ms.
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(m_bar), 0.05);
    m_main = make_label("", 15, true, false, 0.0f);
    m_secondary = make_label("", 14, false, false, 0.0f);
    s_sharedProgressPage = this;
  }
  ~ProgressPage() override {
    // Both callbacks hold a plain pointer to the page and would fire on a destroyed object if left
    // in the main loop.
    if (m_pulse) g_source_remove(m_pulse);
    if (m_start) g_source_remove(m_start);
    if (s_sharedProgressPage == this) s_sharedProgressPage = nullptr;
  }
  static ProgressPage *sharedProgressPage() { return s_sharedProgressPage; }
  void setMainIndicatorText(const std::string &t) { gtk_label_set_text(GTK_LABEL(m_main), t.c_str()); }
  void setSecondaryIndicatorText(const std::string &t) { gtk_label_set_text(GTK_LABEL(m_secondary), t.c_str()); }
  // Neither button is offered here, so the installation cannot be left or started twice through
  // them.
  bool canShowNextButton() const override { return false; }
  bool canShowPrevButton() const override { return false; }
  void layout(int width, int height) override {
    InstallerPage::layout(width, height);
    int h = contentHeight(), w = contentWidth();
    // The bar sits in the middle, the step text above it and the package name below. With h = 300
    // the tops are 140 for the bar, 104 for the step and 170 for the package.
    place(m_bar, 0, h / 2 - 10, w, 20);
    place(m_main, 0, h / 2 + 26, w, 20);
    place(m_secondary, 0, h / 2 - 40, w, 20);
  }
  void onPageLoaded() override {
    InstallerPage::onPageLoaded();
    if (!m_pulse) m_pulse = g_timeout_add(80, on_pulse, this);
    // Start once the page has been drawn, so it is seen while the packages install.
    if (!m_start) m_start = g_timeout_add(150, on_start, this);
  }

private:
  static gboolean on_pulse(gpointer data) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<ProgressPage *>(data)->m_bar));
    return G_SOURCE_CONTINUE;
  }
  static void sink_main(void *cookie, const std::string &t) { static_cast<ProgressPage *>(cookie)->setMainIndicatorText(t); }
  static void sink_secondary(void *cookie, const std::string &t) { static_cast<ProgressPage *>(cookie)->setSecondaryIndicatorText(t); }
  static gboolean on_start(gpointer data) {
    ProgressPage *self = static_cast<ProgressPage *>(data);
    // This source ends with the return below, so its id is forgotten first and the destructor will
    // not try to remove it.
    self->m_start = 0;
    InstallerTargetInfo *info = self->m_installerWindow->targetInfo();
    InstallerProgressSink sink{sink_main, sink_secondary, self};
    // Set before the packages run, because their nested loops still deliver window events:
    // on_delete() refuses to close while this is on.
    self->m_installerWindow->setBusy(true);
    info->setProgressSink(&sink);
    // Must come before process(). The result is not needed: without a helper, a package that wants
    // rights fails by itself and the summary reports it.
    info->requestAuthorizationIfNeededForPackages();
    info->process();
    // The sink's cookie is this page, so the engine must not keep it past the run.
    info->setProgressSink(nullptr);
    self->m_installerWindow->setBusy(false);
    if (self->m_pulse) g_source_remove(self->m_pulse);
    // The bar has nothing more to show, and a zero id lets a later onPageLoaded() start the pulse
    // again.
    self->m_pulse = 0;
    self->m_installerWindow->showNextPage();
    return G_SOURCE_REMOVE;
  }

  GtkWidget *m_bar;
  GtkWidget *m_main;       // step text
  GtkWidget *m_secondary;  // package being installed
  guint m_pulse = 0;       // keeps the indeterminate bar moving
  guint m_start = 0;       // deferred start of the installation
};

class SummaryPage : public InstallerPage {
public:
  explicit SummaryPage(InstallerWindow *w) : InstallerPage(w, "Summary", "") {
    m_contentX = 5;
    m_contentMarginW = 12;
    m_image = gtk_image_new();
    // The window calls show_all on each page it shows, which would make an empty image visible;
    // onPageLoaded() alone decides here.
    gtk_widget_set_no_show_all(m_image, TRUE);
    m_result = make_label("", 22, true, false, 0.5f);
    m_description = make_label("", 12, false, true, 0.5f);
  }
  // The caption depends on the outcome, which is unknown when the page is built; the constructor
  // therefore passes an empty template and this override replaces it.
  std::string caption() const override { return m_caption; }
  bool canShowPrevButton() const override { return false; }
  std::string nextButtonTitle() const override { return L("Close"); }
  void layout(int width, int height) override {
    InstallerPage::layout(width, height);
    int h = contentHeight(), w = contentWidth();
    // Stacked around the middle: with h = 300 the picture's top is at 16, the result line at 90
    // and the description at 140.
    place(m_image, (w - 64) / 2, h / 2 + 70, 64, 64);
    place(m_result, 0, h / 2 + 30, w, 30);
    place(m_description, 0, h / 2 - 50, w, 60);
  }
  void onPageLoaded() override {
    InstallerPage::onPageLoaded();
    InstallerTargetInfo *info = m_installerWindow->targetInfo();
    const char *imageName;
    std::string description;
    // The outcome is read from the engine each time the page loads, so the installation has to be
    // over by then.
    if (info->isSuccessful()) {
      m_caption = L("The installation was completed successfully.");
      gtk_label_set_text(GTK_LABEL(m_result), L("The installation was successful.").c_str());
      description = L("The software was installed.");
      imageName = "Success.png";
    } else {
      m_caption = L("Installation had errors");
      gtk_label_set_text(GTK_LABEL(m_result), L("The installation failed.").c_str());
      description = InstallerGlobals_failureDescription(*info);
      if (!description.empty()) fprintf(stderr, "installer: %s\n", description.c_str());
      imageName = "Caution.png";
    }
    gtk_label_set_text(GTK_LABEL(m_description), description.c_str());
    GdkPixbuf *pb = InstallerGlobals_image(m_installerWindow->resourceDir(), imageName);
    if (pb) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(m_image), pb);
      // The image widget has taken its own reference.
      g_object_unref(pb);
      gtk_widget_show(m_image);
    } else {
      gtk_widget_hide(m_image);
    }
    // The window set its caption before calling onPageLoaded(), when m_caption was not yet filled,
    // so it has to be asked to read it again.
    m_installerWindow->updatePageCaption();
  }
  void onNext() override { m_installerWindow->close(); }

private:
  std::string m_caption;  // set from the result when the page is shown
  GtkWidget *m_image;
  GtkWidget *m_result;
  GtkWidget *m_description;
};

// ---------------------------------------------------------------- InstallerWindow

static void on_next_clicked(GtkButton *, gpointer self) { static_cast<InstallerWindow *>(self)->onNextPage(); }
static void on_prev_clicked(GtkButton *, gpointer self) { static_cast<InstallerWindow *>(self)->onPrevPage(); }

InstallerWindow::InstallerWindow(const std::string &resourceDir) : m_resourceDir(resourceDir) {
  m_targetInfo = std::make_unique<InstallerTargetInfo>(resourceDir);
  // Loaded before any page is built, as the pages work on the engine and its package list once
  // they are shown.
  m_targetInfo->loadConfigurationFile();
  m_background = InstallerGlobals_image(resourceDir, "Background.png");

  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  m_contentView = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(m_window), m_contentView);
  // The handler runs before GTK's own drawing of the container, so the picture lies beneath all
  // child widgets.
  g_signal_connect(m_contentView, "draw", G_CALLBACK(on_draw_background), this);

  m_sidebarView = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(m_contentView), m_sidebarView, 0, 0);
  m_whiteBoxView = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(m_contentView), m_whiteBoxView, 0, 0);
  g_signal_connect(m_whiteBoxView, "draw", G_CALLBACK(on_draw_white_box), this);
  m_tabView = gtk_stack_new();
  gtk_stack_set_transition_type(GTK_STACK(m_tabView), GTK_STACK_TRANSITION_TYPE_NONE);
  gtk_fixed_put(GTK_FIXED(m_whiteBoxView), m_tabView, 1, 1);

  m_captionField = make_label("", 14, true, false, 0.0f);
  gtk_fixed_put(GTK_FIXED(m_contentView), m_captionField, 0, 0);
  m_nextButton = gtk_button_new_with_label("");
  m_prevButton = gtk_button_new_with_label("");
  // The show_all on the whole window must not reveal the buttons; showPageWithIndex() sets their
  // visibility from the page.
  gtk_widget_set_no_show_all(m_nextButton, TRUE);
  gtk_widget_set_no_show_all(m_prevButton, TRUE);
  gtk_fixed_put(GTK_FIXED(m_contentView), m_nextButton, 0, 0);
  gtk_fixed_put(GTK_FIXED(m_contentView), m_prevButton, 0, 0);
  // Needed before the window can accept the button as its default in awakeFromNib().
  gtk_widget_set_can_default(m_nextButton, TRUE);
  g_signal_connect(m_nextButton, "clicked", G_CALLBACK(on_next_clicked), this);
  g_signal_connect(m_prevButton, "clicked", G_CALLBACK(on_prev_clicked), this);

  // The order matters: layout() positions pages and sidebar items that loadPages() has to create
  // and attach first, and awakeFromNib() then shows the finished window.
  loadPages();
  layout(m_mainRect.width, m_mainRect.height);
  awakeFromNib();
}

InstallerWindow::~InstallerWindow() {
  // Pages go first, while the window and engine still exist, because their destructors stop timers
  // and close a dialog that belongs to this window.
  m_pages.clear();
  if (m_window && !m_closed) gtk_widget_destroy(m_window);
  if (m_background) g_object_unref(m_background);
}

void InstallerWindow::awakeFromNib() {
  // This request is also the least size the user can shrink the window to, so the layout never has
  // to fit less than m_mainRect.
  gtk_widget_set_size_request(m_contentView, m_mainRect.width, m_mainRect.height);
  gtk_window_set_default_size(GTK_WINDOW(m_window), m_mainRect.width, m_mainRect.height);
  gtk_window_set_title(GTK_WINDOW(m_window), T("Install <product_name> <product_version>").c_str());
  gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
  // Pressing Enter then acts as a click on Next.
  gtk_window_set_default(GTK_WINDOW(m_window), m_nextButton);
  g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
  gtk_widget_show_all(m_window);
  // Shown only after show_all, so the page's own choice of visible buttons is the last word.
  showPageWithIndex(0);
  gtk_window_present(GTK_WINDOW(m_window));
}

void InstallerWindow::close() {
  // A second call must not reach gtk_main_quit() again, where it could end another running loop.
  if (m_closed) return;
  m_closed = true;
  gtk_widget_hide(m_window);
  gtk_main_quit();
}

gboolean InstallerWindow::on_delete(GtkWidget *, GdkEvent *, gpointer data) {
  InstallerWindow *self = static_cast<InstallerWindow *>(data);
  if (self->m_busy) return TRUE;  // never leave a package half installed
  self->close();
  // TRUE keeps GTK from destroying the window; the pages still hold pointers to its widgets, so it
  // is only hidden.
  return TRUE;
}

gboolean InstallerWindow::on_configure(GtkWidget *, GdkEventConfigure *e, gpointer data) {
  InstallerWindow *self = static_cast<InstallerWindow *>(data);
  // The event also arrives when the window is merely moved; only a new size calls for a new
  // layout.
  if (e->width != self->m_width || e->height != self->m_height) self->layout(e->width, e->height);
  return FALSE;
}

gboolean InstallerWindow::on_draw_background(GtkWidget *w, cairo_t *cr, gpointer data) {
  InstallerWindow *self = static_cast<InstallerWindow *>(data);
  int h = gtk_widget_get_allocated_height(w);
  cairo_set_source_rgb(cr, 0.96, 0.95, 0.92);  // the paper tone, where the picture ends
  cairo_paint(cr);
  if (self->m_background) {
    // The picture is fixed to the bottom left. In a view 500 high, one of 480 starts at 20 and the
    // paper tone fills the strip above; a taller one loses its top.
    gdk_cairo_set_source_pixbuf(cr, self->m_background, 0, h - gdk_pixbuf_get_height(self->m_background));
    cairo_paint(cr);
  }
  return FALSE;
}

gboolean InstallerWindow::on_draw_white_box(GtkWidget *w, cairo_t *cr, gpointer) {
  double wd = gtk_widget_get_allocated_width(w), ht = gtk_widget_get_allocated_height(w);
  cairo_rectangle(cr, 0, 0, wd, ht);
  // Half transparent, so the background picture shows through behind the page.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_fill(cr);
  // The half-pixel shift centres the one-pixel line on a row of pixels; on whole coordinates it
  // would blur across two.
  cairo_rectangle(cr, 0.5, 0.5, wd - 1, ht - 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return FALSE;
}

void InstallerWindow::layout(int width, int height) {
  // Everything below is computed from at least the base size, so subtracting the margins cannot
  // produce frames smaller than those of the original design.
  m_width = std::max(width, m_mainRect.width);
  m_height = std::max(height, m_mainRect.height);
  const int W = m_width, H = m_height;
  // Sidebar: fixed bottom and top margins; content box: grows both ways.
  int sideH = H - 95 - 60;
  move_bl(m_contentView, m_sidebarView, H, 23, 95, 146, sideH);
  // The margins are 186 left, 22 right, 50 below and 37 above. A window of 800 by 500 gives a box
  // of 592 by 413.
  int boxW = W - 186 - 22, boxH = H - 50 - 37;
  move_bl(m_contentView, m_whiteBoxView, H, 186, 50, boxW, boxH);
  // One pixel on each side is left for the box's outline, matching the stack's position at 1, 1.
  int pageW = boxW - 2, pageH = boxH - 2;
  gtk_widget_set_size_request(m_tabView, pageW, pageH);
  // The caption stays under the top edge; left where it is it would slide into the box.
  move_bl(m_contentView, m_captionField, H, 190, H - m_mainRect.height + 419, 422, 20);
  // The buttons touch: Previous spans 384 to 504 and Next 504 to 624. Both keep their distance to
  // the left and bottom edges when the window grows.
  move_bl(m_contentView, m_nextButton, H, 504, 12, 120, 26);
  move_bl(m_contentView, m_prevButton, H, 384, 12, 120, 26);
  for (PageRecord &r : m_pages) {
    // A record can lack a page, when addPageByType() met an unknown type; it still has a marker
    // and a label, which are placed below.
    if (r.page) {
      gtk_widget_set_size_request(r.page->pageView(), pageW, pageH);
      r.page->layout(pageW, pageH);
    }
  }
  // Sidebar items keep their distance to the top.
  int dotW = 12, dotH = 12;
  for (size_t i = 0; i < m_pages.size(); i++) {
    int offset = 25 * (int)i;
    // Rows are 25 apart from the top: entry 2 has its label at 50 and its dot at 53, which centres
    // the 12-pixel dot on the 18-pixel line.
    move_bl(m_sidebarView, m_pages[i].marker, sideH, 0, sideH - offset - 15, dotW, dotH);
    move_bl(m_sidebarView, m_pages[i].markerLabel, sideH, dotW + 2, sideH - offset - 18, 146 - (dotW + 2), 18);
  }
}

void InstallerWindow::loadPages() {
  // The order of these calls is the order of the wizard and of the sidebar; the position becomes
  // the page index.
  addPageByType(INSTALLER_PAGE_INTRODUCTION);
  addPageByType(INSTALLER_PAGE_CLOSE_APPLICATION);
  addPageByType(INSTALLER_PAGE_PROGRESS);
  addPageByType(INSTALLER_PAGE_SUMMARY);
  addSidebarItems();
}

void InstallerWindow::addPageByType(int type) {
  std::unique_ptr<InstallerPage> page;
  switch (type) {
  case INSTALLER_PAGE_INTRODUCTION: page = std::make_unique<IntroductionPage>(this); break;
  case INSTALLER_PAGE_INSTALLATION_TYPE: page = std::make_unique<InstallationTypePage>(this); break;
  case INSTALLER_PAGE_CLOSE_APPLICATION: page = std::make_unique<CloseApplicationPage>(this); break;
  case INSTALLER_PAGE_PROGRESS: page = std::make_unique<ProgressPage>(this); break;
  case INSTALLER_PAGE_SUMMARY: page = std::make_unique<SummaryPage>(this); break;
  // An unknown type leaves page null, and addPage() still records it as an entry with an empty
  // label.
  default: break;
  }
  addPage(std::move(page), type);
}

void InstallerWindow::addPage(std::unique_ptr<InstallerPage> page, int type) {
  PageRecord r;
  r.type = type;
  r.page = std::move(page);
  r.marker = gtk_image_new();
  r.markerLabel = make_label(r.page ? r.page->name() : std::string(), 12, false, false, 0.0f);
  // The number of pages before the push is the new page's index, which gives each view in the
  // stack a unique name.
  if (r.page) gtk_stack_add_named(GTK_STACK(m_tabView), r.page->pageView(), std::to_string(m_pages.size()).c_str());
  m_pages.push_back(std::move(r));
  // A page added after start has to do for itself what addSidebarItems() did for the first ones:
  // attach its marker, show it, since the window's show_all is long past, and lay everything out
  // again.
  if (m_sidebarBuilt) {
    PageRecord &added = m_pages.back();
    gtk_fixed_put(GTK_FIXED(m_sidebarView), added.marker, 0, 0);
    gtk_fixed_put(GTK_FIXED(m_sidebarView), added.markerLabel, 0, 0);
    gtk_widget_show(added.marker);
    gtk_widget_show(added.markerLabel);
    layout(m_width, m_height);
    updateSidebarItemsView();
  }
}

void InstallerWindow::addSidebarItems() {
  for (PageRecord &r : m_pages) {
    gtk_fixed_put(GTK_FIXED(m_sidebarView), r.marker, 0, 0);
    gtk_fixed_put(GTK_FIXED(m_sidebarView), r.markerLabel, 0, 0);
  }
  // Meant to run once, after the first pages are recorded; from here on addPage() attaches new
  // markers itself, and a second run would attach widgets that already have a parent.
  m_sidebarBuilt = true;
  updateSidebarItemsView();
}

void InstallerWindow::updateSidebarItemsView() {
  static const char *const dots[] = {"DotBlue.png", "DotGray.png", "DotGrayDisabled.png"};
  for (size_t i = 0; i < m_pages.size(); i++) {
    // 0 is the current page, 1 one already reached, 2 one still ahead. With page 1 current after
    // page 2 was reached, the four entries get 1, 0, 1, 2.
    int state = (int)i == m_currentPageIndex ? 0 : (int)i <= m_maxReachedIndex ? 1 : 2;
    GdkPixbuf *pb = InstallerGlobals_image(m_resourceDir, dots[state]);
    if (pb) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(m_pages[i].marker), pb);
      g_object_unref(pb);
    } else {
      // Clears the marker so that it does not keep the dot of an earlier state.
      gtk_image_clear(GTK_IMAGE(m_pages[i].marker));
    }
    InstallerGlobals_setFont(m_pages[i].markerLabel, 12, state != 2);
    gtk_widget_set_sensitive(m_pages[i].markerLabel, state != 2);
  }
}

void InstallerWindow::showPageWithIndex(int n) {
  if (m_pages.empty()) return;
  // Out-of-range requests stop at the ends: with four pages, 9 shows page 3 and -1 shows page 0.
  n = std::max(0, std::min(n, (int)m_pages.size() - 1));
  int previous = m_currentPageIndex;
  m_currentPageIndex = n;
  // Only ever grows, so pages visited before stay marked as reached after going back.
  m_maxReachedIndex = std::max(m_maxReachedIndex, n);
  updateSidebarItemsView();
  updatePageCaption();
  InstallerPage *page = m_pages[n].page.get();
  gtk_widget_set_visible(m_nextButton, page && page->canShowNextButton());
  // A button disabled on the page before must not stay disabled on this one.
  gtk_widget_set_sensitive(m_nextButton, TRUE);
  setNextButtonTitle(page ? page->nextButtonTitle() : std::string());
  gtk_widget_set_visible(m_prevButton, page && page->canShowPrevButton());
  gtk_widget_set_sensitive(m_prevButton, TRUE);
  setPrevButtonTitle(page ? page->prevButtonTitle() : std::string());
  if (page) {
    // The stack switches only to a visible child, so the view is shown before it is selected.
    gtk_widget_show_all(page->pageView());
    gtk_stack_set_visible_child(GTK_STACK(m_tabView), page->pageView());
  }
  // Must stay last: onPageLoaded() may move to another page and so change the window's state again
  // before it returns. Showing the current page again does not reload it, so its work is not
  // started twice.
  if (n != previous && page) page->onPageLoaded();
}

void InstallerWindow::onNextPage() {
  InstallerPage *page = m_currentPageIndex >= 0 ? m_pages[m_currentPageIndex].page.get() : nullptr;
  // Asks the page once more, so that a click signal cannot get past a page that offers no such
  // button.
  if (page && page->canShowNextButton()) page->onNext();
}

void InstallerWindow::onPrevPage() {
  InstallerPage *page = m_currentPageIndex >= 0 ? m_pages[m_currentPageIndex].page.get() : nullptr;
  if (page && page->canShowPrevButton()) page->onPrev();
}

void InstallerWindow::updatePageCaption() {
  InstallerPage *page = m_currentPageIndex >= 0 ? m_pages[m_currentPageIndex].page.get() : nullptr;
  // The text is a temporary that lives until the end of this statement, long enough for the label
  // to copy it.
  gtk_label_set_text(GTK_LABEL(m_captionField), page ? page->caption().c_str() : "");
}
