// The windowing toolkit as the tool uses it: windows, controls, events and
// message boxes addressed by numeric ids. Only the files of toolkit/ see Qt;
// callers pass UTF-8 texts and logical pixels of the layout, and get them
// back. The toolkit takes the desktop's font; when it is larger than the
// layout's own, every position and size is grown on the screen by one factor,
// so that no caller needs to know.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/trend_store.h"

// Left unchanged by TkMoveControl.
constexpr int kTkKeep = -0x7fffffff;

enum class TkEventKind {
  None,
  Control,  // a button pressed, an image clicked
  Menu,     // a menu item chosen
  Close,    // close box or system close command
  Size,     // a window's size changed (not by minimising)
  Timer,    // a timer started by TkStartTimer is due
  Input,    // a descriptor given to TkWatchInput can be read
};

struct TkEvent {
  TkEventKind kind = TkEventKind::None;
  int window = 0; /* window id */
  int id = 0;     /* control, menu item or timer id; 0 for close and size events */
  int type = 0;   /* image controls: 0 left, 1 right, 2 left double, 3 right double click */
};

// Image control event types.
constexpr int kTkLeftClick = 0;
constexpr int kTkRightClick = 1;
constexpr int kTkLeftDoubleClick = 2;
constexpr int kTkRightDoubleClick = 3;

// ---- Start and end ------------------------------------------------------

// Create the application object from the process's command line, so that
// Qt's own options (-style, -platform, -reverse, ...) work as in every Qt
// program; argc 0 starts it as "varlona". What Qt leaves is in TkArguments.
// JPEG and GIF decoding are built in.
void TkInit(int argc, char** argv);
// Whether a window system can be asked for: a platform named by Qt's
// -platform option or QT_QPA_PLATFORM, a -display option, or an X11 or
// Wayland display in the environment. Needs no application object, so that a
// missing display is told in one line instead of Qt's abort. A display that is
// named but cannot be reached ends TkInit with one line and exit code 1.
bool TkDisplayGiven(int argc, char** argv);
// The command line after TkInit, without the options that Qt took (and
// their values); the program's name first.
std::vector<std::string> TkArguments();
// Close every window and release the toolkit.
void TkShutdown();
// From now on every signal from outside whose default ends the process
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, the
// real-time signals and the others of that kind) queues a close event of
// window, as its close box does, and ends a message box that is open. The
// handler only writes a byte to a pipe; the event loop does the rest.
void TkCloseOnSignals(int window);
// A signal of a fault of the process itself (SIGSEGV, SIGBUS, SIGABRT, ...)
// runs cleanUp, which may make only calls a signal handler may make, then
// what ran for it before (the default end, or a sanitizer's report).
void TkCleanUpOnFaults(void (*cleanUp)());

// ---- Windows ------------------------------------------------------------

// For x or y of TkCreateWindow: centred on the screen along that axis.
constexpr int kTkCentred = -0x7ffffffe;

// A window with title bar, system menu and close box, no minimise or maximise
// box, shown at once. Inner sizes count the menu bar. Controls created next
// go into its control area. x and y place its frame's top-left corner in the
// screen's free area, in layout pixels; kTkCentred centres it along that
// axis. A Wayland compositor may place it where it likes.
bool TkCreateWindow(int id, int x, int y, int innerWidth, int innerHeight, const std::string& title,
                    bool sizable);
bool TkWindowExists(int id);
int TkInnerWidth(int id);
int TkInnerHeight(int id);
// Resize to an inner size, keeping the top-left corner.
void TkResizeWindow(int id, int innerWidth, int innerHeight);
void TkSetMinInnerSize(int id, int innerWidth, int innerHeight);
// Make an icon from icon-file bytes and set it as the window's small and large
// icon; false (and the icon unchanged) when the bytes make no icon.
bool TkSetWindowIcon(int id, const std::vector<uint8_t>& iconFile);
void TkBringToFront(int id);
void TkCloseWindow(int id);
// From now on Escape in the window queues its close event, as its close box
// does: for small windows that are read and dismissed.
void TkCloseOnEscape(int id);

// A standard key of the platform's key map, shown beside a menu item.
enum class TkKey {
  None,
  Copy,       // Ctrl+C on Linux
  SelectAll,  // Ctrl+A on Linux
  Save,       // Ctrl+S on Linux
  Quit,       // Ctrl+Q on Linux
};

// The menu bar; false when it could not be made. F10 opens its first menu.
bool TkCreateMenuBar(int window);
void TkAddMenu(int window, const std::string& title);
// Captions of menus, menu items, tabs, buttons and check boxes mark the
// letter that Alt takes to them (the mnemonic) with a '&' before it, as Qt's
// do; the accessible name is the caption without the mark.
//
// An item of the menu added last, which key also chooses while its window
// is active.
void TkAddMenuItem(int window, int id, const std::string& text, TkKey key = TkKey::None);
// A checkable item of the menu added last, unchecked; choosing it flips its
// check mark and raises its menu event. Menu item ids are unique across windows.
void TkAddCheckMenuItem(int window, int id, const std::string& text);
// The check mark of a checkable item; false for any other id.
bool TkMenuItemChecked(int id);
void TkSetMenuItemChecked(int id, bool checked);
// A line between the items of the menu added last.
void TkAddMenuSeparator(int window);
// A field of the menu added last: caption, then a spin box of the control
// id (from minimum to maximum, its value and text read as a spin box's),
// which raises no event; the caption is its accessible name.
void TkAddMenuSpinBox(int window, int id, const std::string& caption, int minimum, int maximum);

// An item of a control's context menu, which a right click or the menu key
// opens. Choosing it queues a menu event of the control's window with the
// item's id. The key is only shown: the control itself acts on it.
void TkAddContextMenuItem(int control, int id, const std::string& text, TkKey key = TkKey::None);
void TkAddContextMenuSeparator(int control);

// ---- Controls -----------------------------------------------------------

void TkLabel(int x, int y, int width, int height, const std::string& text, bool centred = false);
// A label that is looked up again later.
void TkLabelWithId(int id, int x, int y, int width, int height, const std::string& text,
                   bool centred = false);
// A push button: pressed by a click, or by Enter, Return or Space while it has
// the focus.
void TkButton(int id, int x, int y, int width, int height, const std::string& text);
// Enter or Return in a text field or editable combo box presses the button,
// as a click on it does.
void TkSetEnterButton(int field, int button);
// Editable combo boxes take typed text and keep it as typed: nothing is
// completed from the items, and neither Enter nor leaving the field puts an
// item in its place; choosing an item puts that item's text in the field.
// Drop-down lists take only their items.
void TkComboBox(int id, int x, int y, int width, int height, bool editable);
void TkSpinBox(int id, int x, int y, int width, int height, int minimum, int maximum);
// Text shown after a spin box's value, such as " ms".
void TkSetSpinSuffix(int id, const std::string& suffix);
// A check box with its caption; it raises a control event whenever it is
// checked or cleared. State 1 checked, 0 not.
void TkCheckBox(int id, int x, int y, int width, int height, const std::string& caption);
// From now on a combo box raises a control event whenever its selected
// entry changes, a multi-column list whenever its selection does, a line
// list whenever a click or a key changes its selection or its current line.
void TkReportSelection(int id);
// A control that is not enabled is greyed and takes no input.
void TkEnableControl(int id, bool enabled);
void TkTextField(int id, int x, int y, int width, int height, const std::string& text);
// A titled frame drawn behind the controls that follow it; they belong to the
// current container, not to the frame.
void TkFrame(int x, int y, int width, int height, const std::string& title);
// A panel with tabs. Each TkAddTab opens a tab that receives the controls
// created next, until TkEndTabPanel makes the window the container again.
// A tab that scrolls shows a scroll bar where the panel is shorter than its
// controls (a small screen) instead of cutting the lowest off.
// Every tab scrolls sideways where the panel is narrower than its controls.
void TkTabPanel(int id, int x, int y, int width, int height);
void TkAddTab(int panel, const std::string& title, bool scrolls = false);
void TkEndTabPanel();
// The width a panel's tab bar needs to show every tab whole.
int TkTabBarWidth(int panel);
// The height of the scroll bar along the bottom of the tab that holds
// control id while the panel is narrower than the tab's controls, 0 while
// it is not.
int TkPageScrollBarHeight(int id);
// A multi-column list: rows highlighted across the row, the selection kept
// visible without focus. Line lists and multi-column lists take an extended
// selection as list views do: click, Shift+click and Shift+arrows for a
// range, Ctrl+click to add or take out one, Ctrl+A for all; the platform's
// copy key copies the selection (TkCopySelection).
void TkMultiColumnList(int id, int x, int y, int width, int height, const std::string& firstTitle,
                       int firstWidth);
void TkAddColumn(int id, int index, const std::string& title, int width);
// From now on a double click on a row of a multi-column list, or Enter on
// it, raises a control event of type kTkLeftDoubleClick.
void TkReportActivation(int id);
int TkColumnCount(int id);
std::string TkColumnTitle(int id, int index);
// Keep the first count columns of a multi-column list, dropping the others.
void TkSetColumnCount(int id, int count);
// Replace the cells of row n (texts joined by '\n'), keeping the selection
// and the scroll position.
void TkSetRow(int id, int row, const std::string& text);
// The rows of a multi-column list that are selected, in rising order.
std::vector<int> TkSelectedItems(int id);
// Take row n out of a multi-column list.
void TkRemoveItem(int id, int row);
// Draw a cell of a multi-column list in bold or in the normal font.
void TkSetCellBold(int id, int row, int column, bool bold);
bool TkCellBold(int id, int row, int column);
// Draw the rows a multi-column list holds now in the grey of disabled text,
// each with tooltip as its tooltip (TkItemTooltip gives it); greyed false
// draws them in the normal text again, without one.
void TkSetRowsGreyed(int id, bool greyed, const std::string& tooltip = "");
// The same for row n alone.
void TkSetRowGreyed(int id, int row, bool greyed, const std::string& tooltip = "");
bool TkRowGreyed(int id, int row);
// A multi-column list built for very many rows (a day of a bus's traffic):
// each row a record of bytes kept compressed, its cells made from it by the
// list's maker whenever they are drawn or copied; it takes an extended
// selection as a line list does, and assistive technology reads each row
// as its cells after their titles. Its control event (type 0) tells that a
// click or a key changed its selection or its current row. titles and
// widths: its columns, in layout pixels.
void TkRowList(int id, int x, int y, int width, int height, const std::vector<std::string>& titles,
               const std::vector<int>& widths);
// Makes a cell of a row from its record; column -1 makes the row's tooltip.
using TkRowMaker = std::string (*)(std::string_view record, int column);
void TkSetRowMaker(int id, TkRowMaker maker);
void TkAppendRow(int id, std::string_view record);
// The record of a row; "" outside the rows.
std::string TkRowRecord(int id, int row);
// A line list with scroll bars, built for very many lines.
void TkLineList(int id, int x, int y, int width, int height);
// A handle between two controls side by side that moves sideways as a
// splitter's does: dragged with the mouse, or by Left and Right (Home and
// End to the ends) while it has the focus, within the range that
// TkSetSplitRange gives its x. At each new place it queues its control
// event; the caller then lays the controls out beside it, TkX telling where
// it is.
void TkSplitHandle(int id, int x, int y, int width, int height);
// The least and the most x that dragging or a key gives the handle.
void TkSetSplitRange(int id, int least, int most);
// Makes line `line` of a group of a line list from the group's payload.
using TkLineMaker = std::string (*)(std::string_view payload, int line);
void TkSetLineMaker(int id, TkLineMaker maker);
// lines lines at the end of a line list, kept as payload alone: the list's
// maker makes each of them from it whenever it is read or drawn.
void TkAddLineGroup(int id, std::string_view payload, int lines);
// A progress bar, empty until TkSetProgress.
void TkProgressBar(int id, int x, int y, int width, int height);
// Fill it to value of maximum, with text written on it (TkGetText gives it).
void TkSetProgress(int id, int value, int maximum, const std::string& text);

// Decoded images, by handle; 0 means none.
int TkDecodeImage(const std::vector<uint8_t>& bytes);
int TkImageWidth(int image);
int TkImageHeight(int image);
void TkReleaseImage(int image);
void TkImageControl(int id, int x, int y, int width, int height, int image);

// ---- Plot ---------------------------------------------------------------

// A plot of readings over time, drawn from its own store: each curve in its
// colour with a legend, a time axis in local time and a value axis scaled to
// what is in view, a red mark at each failed read, a break in the line where
// asked. The wheel zooms the time axis around the pointer, dragging pans, the
// pointer's nearest reading shows in a tooltip. Its control events: a left
// click picks a reading (kTkLeftClick, TkPlotPickedTime), a double click
// shows everything and follows the newest reading (kTkLeftDoubleClick), and
// kTkPlotPanned when a drag stopped the following.
constexpr int kTkPlotPanned = 4;
// name: its accessible name.
void TkPlot(int id, int x, int y, int width, int height, const std::string& name);
// Shown, and the accessible description, while there is nothing to draw;
// afterwards the description lists the current curves with their last values.
void TkPlotSetEmptyText(int id, const std::string& text);
// New curves for the readings from now on, of one kind; note follows each
// name in the legend, and the parts of source (port, slave) that differ
// between the curves drawn go before it. The curves before stay drawn.
void TkPlotStartSeries(int id, const std::vector<std::string>& names, const std::string& note,
                       TrendKind kind, const std::vector<std::string>& source);
// The units of the current curves, one per name; the value axis names those
// of the curves in view.
void TkPlotSetUnits(int id, const std::vector<std::string>& units);
// A good reading: one value per current curve, and its round trip.
void TkPlotAddReading(int id, int64_t timeMs, const std::vector<TrendValue>& values,
                      double roundTripMs, bool breakBefore);
void TkPlotAddFailure(int id, int64_t timeMs);
// Every reading gone; the current curves go on, empty.
void TkPlotClear(int id);
// The span in view, 0 for everything; a zoom is dropped.
void TkPlotSetSpan(int id, int64_t spanMs);
// Whether the right edge follows the newest reading.
void TkPlotSetLive(int id, bool live);
// The round trip as one more curve, on an axis of its own in ms.
void TkPlotShowRoundTrip(int id, bool shown);
// The time of the reading the last click picked, -1 for none.
int64_t TkPlotPickedTime(int id);
// The plot as drawn, as PNG bytes.
std::string TkPlotPng(int id);
// The readings in view of the curves drawn, as they were read.
struct TkPlotTable {
  std::vector<std::string> names; /* one per curve, as the legend names it */
  std::vector<TrendKind> kinds;   /* one per curve */
  std::vector<int64_t> times;     /* one per reading, ms since 1970 */
  std::vector<TrendValue> values; /* reading by reading, one per curve */
  std::vector<bool> present;      /* the same: false where the curve has no value */
};
TkPlotTable TkPlotVisible(int id);

// ---- On a control: queries on a missing control give 0 or empty ---------

// A combo entry, a line, or a row whose column texts are joined by '\n'.
void TkAddItem(int id, const std::string& text);
void TkClearItems(int id);
int TkItemCount(int id);
std::string TkItemText(int id, int index);
// Combo box: selected index. Line list: the current line, the one the keys
// move from (-1 none); setting it selects that line alone and scrolls it
// into view. Multi-column list: the current row while it is selected (-1
// none); setting it selects that row alone. Spin box: value. Tab panel:
// current tab. Progress bar: its value.
int TkGetState(int id);
void TkSetState(int id, int state);
std::string TkGetText(int id);
void TkSetText(int id, const std::string& text);
void TkSetTooltip(int id, const std::string& text);
// The name assistive technology reads for a control that has no caption.
void TkSetAccessibleName(int id, const std::string& name);
std::string TkGetTooltip(int id);
// Combo box: the tooltip of item n, which is also its accessible description.
void TkSetItemTooltip(int id, int index, const std::string& text);
// That of a combo box's item, or of a multi-column list's row.
std::string TkItemTooltip(int id, int index);
// Label: show head + middle + tail. When that is wider than the label, the
// middle is shortened in its own middle with an ellipsis, so that the head
// and the tail stay whole; TkGetText and the accessible name give it all.
void TkSetTextEliding(int id, const std::string& head, const std::string& middle,
                      const std::string& tail);
bool TkControlExists(int id);
// Position relative to the container, or to the window's control area.
int TkX(int id);
int TkY(int id);
int TkWindowX(int id);
int TkWindowY(int id);
int TkWidth(int id);
int TkHeight(int id);
void TkMoveControl(int id, int x, int y, int width, int height);
// Show or hide a control; a hidden one keeps its place.
void TkShowControl(int id, bool shown);
// The selection of a line list or multi-column list.
void TkSelectAll(int id);
// Adds items first to last to the selection.
void TkSelectItems(int id, int first, int last);
int TkSelectedCount(int id);
// What copying the selection gives, "" when nothing is selected: the lines
// as shown, joined by line feeds; or a header row of the column titles and
// the selected rows in order, cells separated by tabs, rows by line feeds,
// as a spreadsheet takes them.
std::string TkSelectionText(int id);
// TkSelectionText to the clipboard, and to the primary selection where the
// platform has one (X11); nothing when nothing is selected.
void TkCopySelection(int id);
// Paint a control on the screen now, without taking any event: for a handler
// that is about to wait, so that what it just showed is seen meanwhile.
void TkPaintNow(int id);

// ---- Events and the rest ------------------------------------------------

// Block until an event is queued, then take it.
TkEvent TkWaitEvent();
// Take a queued event without waiting; false when none is queued.
bool TkPollEvent(TkEvent& event);
// Queue one timer event with this id once ms milliseconds have passed;
// a timer of the same id still running is started anew.
void TkStartTimer(int id, int ms);
// Queue one input event with this id once descriptor fd can be read
// without blocking (or has hung up); the watch then rests until it is
// asked for again. A watch of the same id on another descriptor goes.
void TkWatchInput(int id, int fd);
// End the watch, and drop its event if it is already queued.
void TkStopWatch(int id);
// Stop the timer, and drop its event if it is already queued.
void TkStopTimer(int id);
bool TkTimerRunning(int id);
// Modal box with title, text and one OK button.
void TkMessageBox(const std::string& title, const std::string& text);
// The same box, but the call returns at once and the program goes on while
// the box stands open: for a failure told in the middle of a cyclic read.
void TkShowMessageBox(const std::string& title, const std::string& text);
// Modal box with title, text and the buttons Yes and No: true for Yes.
bool TkAskYesNo(const std::string& title, const std::string& text);

// The platform's modal save dialog, opened in the user's documents folder
// (the home folder when there is none) on the proposed file name, whose
// extension is added to a name typed without one. filter: Qt's form, e.g.
// "Textdateien (*.txt);;Alle Dateien (*)". The dialog asks before a file
// that exists is replaced, unless askReplace is false: then the caller asks
// what to do with it. The path chosen, "" when the user cancelled.
std::string TkChooseSaveFile(const std::string& title, const std::string& name,
                             const std::string& filter, bool askReplace = true);

// The platform's modal open dialog for a file that exists, opened in the
// documents folder as the save dialog is; the path chosen, "" when the
// user cancelled.
std::string TkChooseOpenFile(const std::string& title, const std::string& filter);

enum class TkSaveError {
  None,
  IsFolder,        // the path names a folder
  NoFolder,        // the folder it would go into does not exist
  NoPermission,    // the folder may not be written to
  ReadOnlyFile,    // the file exists and may not be written
  ReadOnlyMedium,  // the folder lies on a read-only file system
  DiskFull,        // no room left (or the user's quota used up)
  Removed,         // the file was removed while it was written to
  Failed,          // anything else; systemError says what
};

struct TkSaveResult {
  TkSaveError error = TkSaveError::None;
  int systemError = 0; /* errno of a Failed save, 0 when the system gave none */
};

// Writes bytes as the whole new content of the file at path, so that no
// reader ever sees half a file: into a temporary file beside it, renamed
// over the old one only when everything was written. On failure the old
// file, if any, is left as it was and no temporary file remains.
TkSaveResult TkSaveFile(const std::string& path, const std::string& bytes);
// The same from pieces: next puts the next piece's bytes in piece and
// gives true, false once there are none. Only one piece is held at a time,
// so that a file larger than the memory left can be saved.
TkSaveResult TkSaveFile(const std::string& path,
                        const std::function<bool(std::string& piece)>& next);
// A file written at its end a piece at a time, made when it does not exist:
// a handle, or 0 with the reason in result.
int TkOpenAppendFile(const std::string& path, TkSaveResult& result);
// Writes bytes at the file's end and waits until they are on the disk. On
// failure the file is cut back to what it held before, so that it never
// ends in half a piece.
TkSaveResult TkAppendToFile(int handle, const std::string& bytes);
// The file's size in bytes now.
int64_t TkAppendedSize(int handle);
void TkCloseAppendFile(int handle);
// Hand a web address to the desktop's default program.
void TkOpenUrl(const std::string& url);
// The bytes of an embedded resource, empty when there is none.
std::vector<uint8_t> TkResource(const std::string& name);
