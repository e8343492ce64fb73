// The two panes of the main window. CHdrVw (top third) keeps a growing history of page
// header lines, always showing its last lines. CTxtVw shows the body text with tab
// stops computed from it and is what Print prints. Both are read-only: text can be
// selected and copied, never typed over. A double-click selects the blank-delimited
// word under the mouse.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

class CPaneView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CPaneView(QWidget* parent = nullptr);

    // The selection, cut at the first line end after its start ("" when none).
    std::string SelectionText() const;
    void ClearSelection();
    // Lines that fit in the visible area.
    int VisibleLines() const;
    int FirstVisibleLine() const;

signals:
    // The word selected by a double-click.
    void wordDoubleClicked(const QString& word);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class CHdrVw : public CPaneView {
    Q_OBJECT
public:
    explicit CHdrVw(QWidget* parent = nullptr);
    // Replaces the text (it only grows) and scrolls so that the lines that were there
    // before end at the bottom of the pane, which shows the newest line last.
    void ShowHeader(const std::string& header);
};

class CTxtVw : public CPaneView {
    Q_OBJECT
public:
    explicit CTxtVw(QWidget* parent = nullptr);
    // Sets the tab stops (dialog units) and the text, keeping the first visible line.
    void ShowText(const std::string& body, const std::vector<int>& tabStopsDu);
    // The tab stops kept for printing: the dialog-unit stops divided by 4 (characters).
    const std::vector<int>& PrintTabStops() const { return printStops_; }

private:
    std::vector<int> printStops_;
};

// "\r\n" line ends as the document holds them, to the panes' "\n".
QString PaneText(const std::string& text);
