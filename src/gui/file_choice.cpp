/*
 * Shows the file dialogs and settles the name to save under. AskSaveFile hands a request to
 * ChooseFile, which asks the chooser set by SetFileChooser or, when none is set, Qt's own dialog;
 * CompleteSaveName then adds the extension and asks before an existing file is replaced. An empty
 * text stands for Cancel or No on the whole way back.
 */
#include "gui/file_choice.h"

#include "base/ui.h"

#include <QFileDialog>
#include <QStringList>

#include <cstdio>
#include <filesystem>

namespace {

FileChooser& Chooser()
{
    static FileChooser chooser;
    return chooser;
}

QString SystemChooser(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent, request.title, request.initialName, QtFilter(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace

QString QtFilter(const QString& resourceFilter)
{
    QStringList parts = resourceFilter.split('|');
    QStringList filters;
    // Steps over pairs of description and pattern. "A(*.x)|*.x||" splits into "A(*.x)", "*.x" and
    // two empty parts, so the empty description at index 2 ends the loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        filters << parts[i];
    }
    return filters.join(";;");
}

QString ChooseFile(QWidget* parent, const FileRequest& request)
{
    if (Chooser())
        return Chooser()(parent, request);
    return SystemChooser(parent, request);
}

void SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

std::string CompleteSaveName(const std::string& chosen, const std::string& extension)
{
    std::string name = chosen;
    // The dot is looked for after the last '/' only: with ".rpt", "/a.d/log" becomes
    // "/a.d/log.rpt" although its folder has a dot, while "/a.d/log.txt" stays as it is.
    std::size_t base = name.find_last_of('/');
    base = base == std::string::npos ? 0 : base + 1;
    if (name.find('.', base) == std::string::npos)
        name += extension;
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) {
        char text[600];
        std::snprintf(text, sizeof text, "%s already exists.\nDo you want to replace it?", name.c_str());
        if (CurrentUi().MessageBox(text, "", MsgButtons::YesNo, MsgIcon::Warning) != MsgAnswer::Yes)
            return {};
    }
    return name;
}

std::string AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                        const std::string& extension)
{
    QString chosen = ChooseFile(parent, FileRequest{title, filter, QString(), true});
    if (chosen.isEmpty())
        return {};
    return CompleteSaveName(chosen.toStdString(), extension);
}
