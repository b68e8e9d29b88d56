#pragma once
// What the screenshot component uses of the follow camera on its object: the event raised with
// the camera's distance to its centre after every zoom. The camera lives in a subsystem above
// this one and implements the interface.

#include "engine/ui/ui_event.h"

namespace QM {

class CameraZoomSource {
  public:
    virtual ~CameraZoomSource() = default;
    virtual engine::UIEvent<float>& CameraZoomedEvent() = 0;
};

}  // namespace QM
