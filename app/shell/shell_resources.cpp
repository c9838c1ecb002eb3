// Static libraries drop a Qt resource nobody references; this pulls the schema in.
#include <QtCore/qglobal.h>

#include "app/shell/schema_loader.h"

static void InitSchemaResource() { Q_INIT_RESOURCE(schema); }

namespace app::shell {

void EnsureShellResources() {
  static const bool done = (InitSchemaResource(), true);
  (void)done;
}

}  // namespace app::shell
