// The file dialogs of the program: filters written as the program's resource texts
// ("Audit Report(*.rpt)|*.rpt|All Files(*.*)|*.*||") turned into Qt's filter syntax,
// the default extension and the replace question that follow a save-file dialog.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

struct FileRequest {
    QString title;
    QString filter;        // the resource form, '|'-separated
    QString initialName;
    bool save = true;      // a save-file dialog (else an open-file dialog)
};

// "Desc(*.x)|*.x|Other(*.*)|*.*||" -> "Desc(*.x);;Other(*.*)": the descriptions carry
// their patterns in parentheses, which is what Qt reads.
QString QtFilter(const QString& resourceFilter);

// Shows the file dialog; returns the chosen path or an empty text for Cancel. Tests
// replace it (SetFileChooser) to answer without a window.
using FileChooser = std::function<QString(QWidget* parent, const FileRequest&)>;
QString ChooseFile(QWidget* parent, const FileRequest& request);
void SetFileChooser(FileChooser chooser);  // empty: the system's dialog

// A save target after its dialog: a file name without "." gets the default extension
// (".rpt"); an existing file asks "%s already exists.\nDo you want to replace it?"
// (Yes/No). Returns the name to use, or empty when the user said No.
std::string CompleteSaveName(const std::string& chosen, const std::string& extension);

// The save-file dialog, extension and replace question in one step (the Report,
// Recover and File Save Type dialogs). Empty: stay in the calling dialog.
std::string AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                        const std::string& extension);
