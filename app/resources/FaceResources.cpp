#include "app/resources/FaceResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function where it is used, so it must be used outside
// any namespace.
static void RegisterFaceResources() {
    Q_INIT_RESOURCE(sonvale_face);
}

namespace sonvale {

void EnsureFaceResources() {
    RegisterFaceResources();
}

}  // namespace sonvale
