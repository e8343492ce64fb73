// A fresh program state for each test case: a ScriptedUi, a memory profile, a shared
// block, and an exit hook that throws ProgramExit instead of ending the process.
#pragma once

#include "shell/errors.h"
#include "shell/program_state.h"
#include "shell/scripted_ui.h"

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
