/*
 * A guard pushes the wait cursor onto Qt's override stack, and its destructor pops it.
 */
#include "toolkit/forms/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace toolkit::forms {

WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace toolkit::forms
