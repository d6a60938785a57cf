#pragma once

#include "engine/executionfeedback.h"

/// The error question on the terminal: retry, skip, skip all or cancel.
class ErrorPrompt : public ErrorQuestion
{
public:
    ErrorChoice askError(const ItemQuestion &q) override;
};

/// Abort at the first error: every error is answered with Cancel.
class AbortOnError : public ErrorQuestion
{
public:
    ErrorChoice askError(const ItemQuestion &) override { return ErrorChoice::Cancel; }
};
