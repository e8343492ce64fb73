// Busy bits, the cancel flag and the progress dialogs that all long operations share.
#pragma once

#include <cstdint>
#include <string>

// Busy bits: each long operation owns one.
enum BusyBit : uint32_t {
    kBusyRecover = 0x1,
    kBusyReportData = 0x2,
    kBusyReportSyslogs = 0x4,
    kBusySaveToEnd = 0x100,
    kBusyDumpScan = 0x200,
    kBusyFirstPage = 0x400,
    kBusyLastPage = 0x800,
    kBusyChangeDatabase = 0x1000,
    kBusyAllocationMap = 0x2000,  // reading the allocation pages for the allocation map
    kBusyTimeline = 0x4000,       // the activity timeline's own pass over the log
    kBusyStatistics = 0x8000,     // the Statistics window's pass over the log
};

uint32_t BusyBits();
bool IsBusy(uint32_t bit);
bool CancelFlag();
void SetCancelFlag();  // the Cancel button of a progress dialog

// A progress dialog for the duration of one operation (dialog 116, or dialog 134 for
// the dump scan, which opens its own dialog through the Ui). Opening adds the bit,
// greys Exit, shows "Working" in pane 0 and clears the cancel flag; closing removes
// the bit and, when no bit remains, clears the cancel flag, shows "Ready" and enables
// Exit again.
class cProgressDialog {
public:
    cProgressDialog(uint32_t bit, const std::string& caption, const std::string& text);
    explicit cProgressDialog(uint32_t bit);  // no dialog window, only the bit (dialog 134)
    ~cProgressDialog();
    cProgressDialog(const cProgressDialog&) = delete;
    cProgressDialog& operator=(const cProgressDialog&) = delete;

    void SetText(const std::string& text);
    // The pages the operation is expected to read (0: not known); the dialog shows the
    // pages read so far against it.
    void SetTotal(long pages);
    void Close();

private:
    uint32_t bit_;
    bool window_;
    bool open_ = true;
};

// A page was read: the progress dialog opened last (with a window) counts it.
void CountPageRead();

// Pane 0 "Working" and the wait cursor, undone when it goes out of scope.
class cWaitScope {
public:
    cWaitScope();
    ~cWaitScope();
    cWaitScope(const cWaitScope&) = delete;
    cWaitScope& operator=(const cWaitScope&) = delete;
};
