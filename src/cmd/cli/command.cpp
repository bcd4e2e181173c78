#include "cmd/cli/command.hpp"

#include <stdexcept>

#include "core/settings.hpp"

namespace morvath::cmd {

Command::Command(CommandInfo info) : info_(std::move(info)) {
  addBoolFlag("help", "help for " + info_.name).shortForm('h');
  if (!info_.version.empty()) addBoolFlag("version", "version for " + info_.name).shortForm('v');
}

Command& Command::addCommand(CommandInfo info) {
  children_.push_back(std::make_unique<Command>(std::move(info)));
  children_.back()->parent_ = this;
  return *children_.back();
}

Flag& Command::add(std::deque<Flag>& into, Flag flag) {
  into.push_back(std::move(flag));
  return into.back();
}

Flag& Command::addTextFlag(std::string name, std::string help, std::string defaultValue) {
  return add(local_,
             Flag{.name = std::move(name), .defaultValue = std::move(defaultValue), .help = std::move(help)});
}

Flag& Command::addBoolFlag(std::string name, std::string help, bool defaultValue) {
  return add(local_, Flag{.name = std::move(name),
                          .isBool = true,
                          .defaultValue = defaultValue ? "true" : "false",
                          .help = std::move(help)});
}

Flag& Command::addPersistentTextFlag(std::string name, std::string help, std::string defaultValue) {
  return add(persistent_,
             Flag{.name = std::move(name), .defaultValue = std::move(defaultValue), .help = std::move(help)});
}

Flag& Command::addPersistentBoolFlag(std::string name, std::string help, bool defaultValue) {
  return add(persistent_, Flag{.name = std::move(name),
                               .isBool = true,
                               .defaultValue = defaultValue ? "true" : "false",
                               .help = std::move(help)});
}

const Command* Command::child(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name() == name) return c.get();
  return nullptr;
}

std::string Command::path() const { return parent_ == nullptr ? name() : parent_->path() + " " + name(); }

std::vector<const Flag*> Command::ownFlags() const {
  std::vector<const Flag*> flags;
  for (const auto& f : local_) flags.push_back(&f);
  for (const auto& f : persistent_) flags.push_back(&f);
  return flags;
}

std::vector<const Flag*> Command::inheritedFlags() const {
  std::vector<const Flag*> seen = ownFlags();
  std::vector<const Flag*> inherited;
  for (const Command* up = parent_; up != nullptr; up = up->parent_) {
    for (const auto& f : up->persistent_) {
      bool shadowed = false;
      for (const Flag* s : seen) shadowed = shadowed || s->name == f.name;
      if (shadowed) continue;
      inherited.push_back(&f);
      seen.push_back(&f);
    }
  }
  return inherited;
}

std::vector<const Flag*> Command::flagSet() const {
  std::vector<const Flag*> flags = ownFlags();
  for (const Flag* f : inheritedFlags()) flags.push_back(f);
  return flags;
}

Invocation::Invocation(const Command& command, std::vector<Value> values, std::vector<std::string> args)
    : command_(&command), values_(std::move(values)), args_(std::move(args)) {}

const Invocation::Value& Invocation::find(std::string_view name) const {
  for (const auto& v : values_)
    if (v.flag->name == name) return v;
  throw std::logic_error("command " + command_->name() + " has no flag --" + std::string(name));
}

const std::string& Invocation::text(std::string_view name) const { return find(name).text; }
bool Invocation::boolean(std::string_view name) const { return settings::parseBool(find(name).text); }
bool Invocation::given(std::string_view name) const { return find(name).given; }

}  // namespace morvath::cmd
