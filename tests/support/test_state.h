// A fresh program state for each test case: a ScriptedUi, a memory profile, a shared
// block, and an exit hook that throws ProgramExit instead of ending the process.
#pragma once

#include "app/open_database.h"
#include "app/program_state.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/options.h"
#include "base/profile.h"
#include "base/scripted_ui.h"
#include "base/shared_block.h"
#include "log/report_state.h"
#include "log/xact.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "rows/column_loader.h"
#include "rows/page_listing.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <gtest/gtest.h>

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        SetUi(&ui);
        SetExitHook([](int code) { throw ProgramExit{code}; });
        AllocateSharedBlock();
        FillSharedBlock("server", "sa", "db", "");
    }
    void TearDown() override
    {
        SetUi(nullptr);
        ResetProgramState();
    }

    ScriptedUi ui;
};
