#pragma once
// The virtual question timer, failing the test when the game enables it
// without an interval.
#include "VirtualQuestionTimer.h"

#include <gtest/gtest.h>

class FakeQuestionTimer : public VirtualQuestionTimer
{
public:
    FakeQuestionTimer()
    {
        onBadInterval = [](int interval) { ADD_FAILURE() << "question timer enabled with interval " << interval; };
    }
};
