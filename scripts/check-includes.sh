#!/usr/bin/env bash
# Checks the library sources in one pass and fails on a line against these rules:
#   - the libraries are the folders of VEL_LIBRARY_DIRS in the top CMakeLists.txt, lowest
#     first; a library includes only from itself and from libraries listed before it;
#   - includes go downwards only, app -> toolkit -> engine -> platform: platform/ (os,
#     text, dataset) sits below the engine and includes nothing above it; the engine
#     includes no toolkit or app header; toolkit/ (forms, report, serial, mysql, chart),
#     the Qt layers the windows are built from, stands above the engine (it implements the
#     narrow interfaces the engine declares for its dialogs) and includes no app header;
#   - never sideways into an app folder: an app folder includes no other app folder
#     (app/program, the composition root, is not a library folder and wires them together),
#     except the shared ones of VEL_SHARED_APP_DIRS, which sit below every other app folder;
#   - no library includes from tests/ or bench/;
#   - no SQL text in a file that defines a widget (a class derived from a Qt widget, and
#     the .cpp beside its header): a window's statements live in its store.
# A file belongs to the longest library folder that holds it (engine/components/query is
# its own library above engine/components). Tests, benchmarks and fuzz targets may include
# any library. Prints what it checked and every offending line; exit status 1 when there
# is one.
set -euo pipefail
cd "$(dirname "$0")/.."
exec perl scripts/check-includes.pl
