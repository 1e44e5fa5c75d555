// How the glue runs the core safely inside R.
#ifndef DORVIX_GLUE_HOST_H
#define DORVIX_GLUE_HOST_H

namespace dorvix {
namespace glue {

// While one of these lives, a stop of the core (an impossible state, such as
// an index the boundary rule cannot map) throws instead of jumping, so that
// the C++ frames between the glue and the core are unwound properly.
class StopThrows {
public:
    StopThrows();
    ~StopThrows();
    StopThrows(const StopThrows &) = delete;
    StopThrows &operator=(const StopThrows &) = delete;
};

}  // namespace glue
}  // namespace dorvix

#endif
