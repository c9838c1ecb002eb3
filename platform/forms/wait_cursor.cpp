/*
 * Shows the wait cursor while the object lives; Qt stacks overrides, so nested objects unwind
 * correctly.
 */
#include "platform/forms/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::forms {

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace platform::forms
