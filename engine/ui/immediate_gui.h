#pragma once
// Immediate-mode interface events: the engine delivers each one to every enabled component of
// an active object that handles them, in frame order. The stand-in delivers an event when asked
// (a host or test standing for the platform's input and repaint passes). Main thread only.

namespace engine {

class IImmediateGuiHandler {
  public:
    virtual ~IImmediateGuiHandler() = default;
    virtual void OnGUI() = 0;
};

class ImmediateGui {
  public:
    // Delivers one event; returns how many components received it.
    static int DeliverEvent();
};

}  // namespace engine
