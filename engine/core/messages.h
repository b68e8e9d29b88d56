#pragma once
// Named messages to game objects: the stand-in for sending a message to the components of an
// object by method name. A component registers each name it answers, so a name that comes
// from data (an action template, a script) can reach only handlers registered for it; nothing
// is looked up by reflection.
// Main thread only.

#include <any>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Component;
class GameObject;

enum class SendMessageOptions : int { RequireReceiver = 0, DontRequireReceiver = 1 };

using MessageHandler = std::function<void(const std::any& param)>;

// Registers a handler for `name` on the owner's game object; it is dropped with its owner.
void RegisterMessageHandler(Component* owner, std::string name, MessageHandler handler);
// Drops every handler the owner registered.
void UnregisterMessageHandlers(Component* owner);

// Calls the live handlers for `name` on the object, in registration order, and says whether
// any ran. With RequireReceiver and no handler, logs "SendMessage <name> has no receiver!".
bool SendMessage(GameObject* target, std::string_view name, const std::any& param = {},
                 SendMessageOptions options = SendMessageOptions::RequireReceiver);

}  // namespace engine
