// The installation wizard: one window with a sidebar of steps, a caption line, a white
// content box showing one page at a time, and Previous / Next buttons.
#pragma once
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>

class InstallerTargetInfo;
class InstallerWindow;

enum {
  INSTALLER_PAGE_INTRODUCTION = 0,
  INSTALLER_PAGE_INSTALLATION_TYPE = 1,
  INSTALLER_PAGE_CLOSE_APPLICATION = 2,
  INSTALLER_PAGE_PROGRESS = 3,
  INSTALLER_PAGE_SUMMARY = 4,
};

class InstallerPage {
public:
  InstallerPage(InstallerWindow *window, const char *nameTemplate, const char *captionTemplate);
  virtual ~InstallerPage() = default;
  virtual std::string caption() const;
  std::string name() const;
  GtkWidget *pageView() const { return m_pageView; }
  virtual bool canShowNextButton() const { return true; }
  virtual bool canShowPrevButton() const { return true; }
  virtual std::string nextButtonTitle() const;
  virtual std::string prevButtonTitle() const;
  virtual void onNext();
  virtual void onPrev();
  virtual void onPageLoaded();
  // Places the page's widgets for a page of this size (points, as the window grows).
  virtual void layout(int width, int height);

protected:
  // Puts w at (x, y, wd, ht) of the content area, origin bottom-left.
  void place(GtkWidget *w, int x, int y, int wd, int ht);
  int contentHeight() const { return m_contentH; }
  int contentWidth() const { return m_contentW; }

  InstallerWindow *m_installerWindow;  // the wizard window
  std::string m_nameTemplate;          // template of the sidebar name
  std::string m_captionTemplate;       // template of the caption
  GtkWidget *m_pageView;               // the page, shown inside the content box
  GtkWidget *m_contentView;            // the page's content area inside m_pageView
  int m_contentX = 44;                 // left edge of the content area
  int m_contentMarginW = 88;           // page width minus content width
  int m_contentW = 339, m_contentH = 271;  // current content size
  std::vector<GtkWidget *> m_placed;       // children and their frames, for re-layout
  std::vector<GdkRectangle> m_frames;
};

class InstallerWindow {
public:
  explicit InstallerWindow(const std::string &resourceDir);
  ~InstallerWindow();

  GtkWidget *window() const { return m_window; }
  InstallerTargetInfo *targetInfo() const { return m_targetInfo.get(); }
  const std::string &resourceDir() const { return m_resourceDir; }

  void close();
  void loadPages();
  void addSidebarItems();
  void updateSidebarItemsView();
  void addPageByType(int type);
  // Appends a page of any kind (null: an entry without a page) after the standard ones.
  void addPage(std::unique_ptr<InstallerPage> page, int type);
  int pageCount() const { return (int)m_pages.size(); }
  int maxReachedIndex() const { return m_maxReachedIndex; }
  std::string captionText() const { return gtk_label_get_text(GTK_LABEL(m_captionField)); }
  bool nextButtonShown() const { return gtk_widget_get_visible(m_nextButton); }
  bool prevButtonShown() const { return gtk_widget_get_visible(m_prevButton); }
  std::string nextButtonTitle() const { return gtk_button_get_label(GTK_BUTTON(m_nextButton)); }
  void showPageWithIndex(int n);
  void showNextPage() { showPageWithIndex(m_currentPageIndex + 1); }
  void showPrevPage() { showPageWithIndex(m_currentPageIndex - 1); }
  void setNextButtonEnabled(bool on) { gtk_widget_set_sensitive(m_nextButton, on); }
  void setPrevButtonEnabled(bool on) { gtk_widget_set_sensitive(m_prevButton, on); }
  void setNextButtonTitle(const std::string &t) { gtk_button_set_label(GTK_BUTTON(m_nextButton), t.c_str()); }
  void setPrevButtonTitle(const std::string &t) { gtk_button_set_label(GTK_BUTTON(m_prevButton), t.c_str()); }
  void onNextPage();
  void onPrevPage();
  void updatePageCaption();
  // While true the window refuses to close (a package is being installed).
  void setBusy(bool busy) { m_busy = busy; }
  bool busy() const { return m_busy; }
  int currentPageIndex() const { return m_currentPageIndex; }

private:
  struct PageRecord {
    std::unique_ptr<InstallerPage> page;  // null for an unknown type
    int type;                             // page type number
    GtkWidget *marker;                    // sidebar dot
    GtkWidget *markerLabel;               // sidebar label
  };
  void awakeFromNib();
  void layout(int width, int height);
  static gboolean on_configure(GtkWidget *, GdkEventConfigure *, gpointer self);
  static gboolean on_delete(GtkWidget *, GdkEvent *, gpointer self);
  static gboolean on_draw_background(GtkWidget *, cairo_t *, gpointer self);
  static gboolean on_draw_white_box(GtkWidget *, cairo_t *, gpointer self);

  std::vector<PageRecord> m_pages;           // the wizard's steps in order
  GtkWidget *m_window = nullptr;             // the top-level window
  GtkWidget *m_contentView = nullptr;        // background view covering the window
  GtkWidget *m_sidebarView = nullptr;        // list of steps
  GtkWidget *m_whiteBoxView = nullptr;       // content box
  GtkWidget *m_captionField = nullptr;       // caption line
  GtkWidget *m_nextButton = nullptr;         // default button
  GtkWidget *m_prevButton = nullptr;
  GtkWidget *m_tabView = nullptr;            // one item per page, no tabs
  GdkRectangle m_mainRect{0, 0, 637, 448};   // frame and minimum size
  int m_currentPageIndex = -1;               // page shown
  int m_maxReachedIndex = -1;                // highest page shown so far
  int m_width = 637, m_height = 448;         // current window size
  std::unique_ptr<InstallerTargetInfo> m_targetInfo;  // configuration and packages
  std::string m_resourceDir;                 // images and installer.plist
  GdkPixbuf *m_background = nullptr;         // drawn at the bottom-left corner
  bool m_busy = false;
  bool m_closed = false;
  bool m_sidebarBuilt = false;               // later pages put their items in at once
};

// Images and fonts of the wizard.
GdkPixbuf *InstallerGlobals_image(const std::string &resourceDir, const char *name);  // new ref or null
void InstallerGlobals_setFont(GtkWidget *label, int points, bool bold);
