/*
 * Fills two read-only text panes and hands out what is selected in them. Text arrives with "\r\n"
 * ends, PaneText reduces them to "\n" for the document, and SelectionText turns the document's
 * separators back. ShowHeader and ShowText replace the whole text, which moves the view to the
 * top, so both note what they need before it and scroll after it, with updates off in between to
 * avoid a flicker.
 */
#include "gui/text_views.h"

#include "base/document.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

QString PaneText(const std::string& text)
{
    QString t = QString::fromStdString(text);
    // Pairs go first, then any lone "\r" is dropped: "a\r\nb\rc" becomes "a\nbc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.remove('\r');
    return t;
}

CPaneView::CPaneView(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setReadOnly(true);
    // Read-only, but the keyboard still moves the cursor and selects, as the mouse does.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Undo of replaced texts would keep every report shown in memory.
    setUndoRedoEnabled(false);
}

std::string CPaneView::SelectionText() const
{
    QString selected = textCursor().selectedText();
    // selectedText gives Unicode separators in place of line ends. They become "\r\n" before the
    // global SelectionText, which the "::" tells from this method.
    selected.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    selected.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return ::SelectionText(selected.toStdString());
}

void CPaneView::ClearSelection()
{
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

int CPaneView::VisibleLines() const
{
    int line = QFontMetrics(font()).lineSpacing();
    return line > 0 ? viewport()->height() / line : 0;
}

int CPaneView::FirstVisibleLine() const
{
    // The scroll bar of a QPlainTextEdit counts lines, not pixels, and without wrapping each block
    // is one line.
    return verticalScrollBar()->value();
}

void CPaneView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTextCursor at = cursorForPosition(event->position().toPoint());
    QTextBlock block = at.block();
    QString line = block.text();
    int pos = at.positionInBlock();
    auto blank = [&](int i) { return line[i] == ' ' || line[i] == '\t'; };
    // In "foo bar", a position of 5 widens to 4 .. 7, "bar". Position 3, just before the blank,
    // gives "foo"; between two blanks the word is empty and is still emitted.
    int begin = pos, end = pos;
    while (begin > 0 && !blank(begin - 1))
        --begin;
    while (end < line.size() && !blank(end))
        ++end;
    QTextCursor word(document());
    word.setPosition(block.position() + begin);
    word.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    setTextCursor(word);
    event->accept();
    emit wordDoubleClicked(word.selectedText());
}

CHdrVw::CHdrVw(QWidget* parent) : CPaneView(parent)
{
    setObjectName("CHdrVw");
}

void CHdrVw::ShowHeader(const std::string& header)
{
    int visible = VisibleLines();
    int lines = document()->blockCount();
    setUpdatesEnabled(false);
    setPlainText(PaneText(header));
    if (lines >= visible)
        verticalScrollBar()->setValue(lines - visible);
    setUpdatesEnabled(true);
}

CTxtVw::CTxtVw(QWidget* parent) : CPaneView(parent)
{
    setObjectName("CTxtVw");
}

void CTxtVw::ShowText(const std::string& body, const std::vector<int>& tabStopsDu)
{
    // A horizontal dialog unit is a quarter of the average character width.
    qreal unit = QFontMetricsF(font()).averageCharWidth() / 4.0;
    QList<QTextOption::Tab> tabs;
    printStops_.clear();
    for (int du : tabStopsDu) {
        // A stop of 42 units lies 10.5 average characters in on the screen, but at 10 for
        // printing, as the division drops the rest.
        tabs.append(QTextOption::Tab(du * unit, QTextOption::LeftTab));
        printStops_.push_back(du / 4);
    }
    QTextOption option = document()->defaultTextOption();
    option.setTabs(tabs);
    // Without stops, a tab every 8 average characters.
    if (tabs.isEmpty())
        option.setTabStopDistance(8 * 4 * unit);
    document()->setDefaultTextOption(option);

    int first = FirstVisibleLine();
    setUpdatesEnabled(false);
    setPlainText(PaneText(body));
    verticalScrollBar()->setValue(first);
    setUpdatesEnabled(true);
}

