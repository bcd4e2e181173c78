#include "cmd/root.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "cmd/clipboard.hpp"
#include "cmd/commands.hpp"
#include "cmd/help.hpp"
#include "cmd/init_config.hpp"
#include "cmd/parser.hpp"
#include "core/console.hpp"
#include "core/exit.hpp"
#include "core/log.hpp"
#include "core/quote.hpp"
#include "core/settings.hpp"

namespace morvath::cmd {
namespace {

constexpr const char* kRootLongHelp =
    "CLI that for working with passwords and MFA tokens\nstored in CyberArk vaults for AWS "
    "accounts.\n\nUsers can "
    "list their available safes and the accounts contained\nin the safes.   Support for CRUD operations on "
    "Accounts / Applications \nand the associated secrets.\n\t* Passwords\n\t* MFA OTP "
    "tokens\n\t\nApplication "
    "configuration is supported using a configuration file \n   ($HOME/.morvath.yaml) \n   ENVIRONMENT "
    "variables\n   Command line flags\n   ";

void registerRootFlags(Command& root) {
  root.addPersistentTextFlag("config", "config file (default is $HOME/.morvath.yaml)");
  root.addPersistentTextFlag("cache-dir", "Path for the cache files").bindTo("cache-dir");
  root.addPersistentBoolFlag("quiet", "Turns off verbose output. true by default", true)
      .shortForm('q')
      .bindTo("quiet");
  root.addPersistentBoolFlag("debug", "Turns on debug output. False by default").bindTo("debug");
  root.addPersistentTextFlag("timeout", "Seconds to wait for the vault to connect or make progress", "30")
      .bindTo("timeout");
  root.addPersistentTextFlag("search", "Filter on accountname for the accounts to list")
      .shortForm('s')
      .bindTo("search");
  root.addPersistentBoolFlag("noninteractive", "True by default, false makes the filter matches be exact")
      .shortForm('y')
      .bindTo("noninteractive");
}

void registerCommands(Command& root) {
  registerAudit(root);
  registerCreateAccount(root);
  registerDeleteAccount(root);
  registerGetMfa(root);
  registerGetPassword(root);
  registerList(root);
  registerListSafes(root);
  registerMigrate(root);
  registerOnboard(root);
  registerPutMfa(root);
  registerPutPassword(root);
  registerUpdateAccount(root);
}

// Defaults of every bound flag anywhere in the tree (a key bound on one command,
// such as nocache, has its default on all), and the settings that have no flag.
void bindSettings(const Command& command) {
  for (const Flag* f : command.ownFlags())
    if (!f->settingsKey.empty()) settings::bindFlagDefault(f->settingsKey, f->defaultValue);
  for (const auto& child : command.children()) bindSettings(*child);
}

void bindUnflaggedSettings() {
  settings::bindFlagDefault("cacert", "");
  settings::bindFlagDefault("consoleaddress", "console.aws.amazon.com");
  settings::bindFlagDefault("machine", "127.0.0.1");
  settings::bindFlagDefault("authtype", "ldap");
  settings::bindFlagDefault("ticketsystem", "");
}

void writeErr(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int reportError(const ParseError& error) {
  std::string text = "Error: " + error.message + "\n";
  if (error.kind == ParseError::Kind::UnknownCommand)
    text += "Run '" + error.command->path() + " --help' for usage.\n";
  else
    text += usageText(*error.command) + "\n";
  writeErr(text);
  out(error.message + "\n");
  return 1;
}

// `morvath help [command...]`
void showHelpTopic(const Command& root, const std::vector<std::string>& topic) {
  const Command* command = &root;
  for (const auto& word : topic) {
    const Command* next = command->child(word);
    if (next == nullptr) {
      std::string joined;
      for (const auto& w : topic) joined += (joined.empty() ? "" : " ") + w;
      out("Unknown help topic " + quoteText(joined) + "\n" + usageText(root));
      return;
    }
    command = next;
  }
  out(helpText(*command));
}

std::string missingRequiredFlags(const Invocation& inv) {
  std::vector<std::string> missing;
  for (const auto& v : inv.values())
    if (v.flag->required && !v.given) missing.push_back(v.flag->name);
  if (missing.empty()) return {};
  std::sort(missing.begin(), missing.end());
  std::string names;
  for (const auto& name : missing) names += (names.empty() ? "" : "\", \"") + name;
  return "required flag(s) \"" + names + "\" not set";
}

int run(const std::vector<std::string>& args) {
  settings::reset();
  setLogSourcePositions(false);
  clipboard::init();

  Command root({.name = "morvath",
                .shortHelp = "A CLI for interfacing with CyberArk",
                .longHelp = kRootLongHelp,
                .version = "No Version Specified"});
  registerRootFlags(root);
  registerCommands(root);
  const Command& help =
      root.addCommand({.name = "help",
                       .shortHelp = "Help about any command",
                       .longHelp = "Help provides help for any command in the application.\nSimply type " +
                                   root.name() + " help [path to command] for full details."});
  bindSettings(root);
  bindUnflaggedSettings();

  ParseResult parsed = parseCommandLine(root, args);
  if (const auto* error = std::get_if<ParseError>(&parsed)) return reportError(*error);
  const Invocation& inv = std::get<Invocation>(parsed);
  const Command& command = inv.command();
  for (const auto& v : inv.values())
    if (v.given && !v.flag->settingsKey.empty()) settings::setFlagValue(v.flag->settingsKey, v.text);

  // Help and version need no configuration.
  if (inv.boolean("help")) {
    out(helpText(command));
    return 0;
  }
  if (!command.info().version.empty() && inv.boolean("version")) {
    out(versionText(command));
    return 0;
  }
  if (&command == &help) {
    showHelpTopic(root, inv.args());
    return 0;
  }
  if (command.info().action == nullptr) {
    out(helpText(command));
    return 0;
  }

  initConfig(inv.text("config"));
  if (const std::string missing = missingRequiredFlags(inv); !missing.empty())
    return reportError({ParseError::Kind::BadFlag, &command, missing});
  command.info().action(inv);
  return 0;
}

}  // namespace

int Execute(const std::vector<std::string>& args) {
  try {
    return run(args);
  } catch (const ExitRequest& request) {
    std::fflush(stdout);
    return request.status;
  }
}

int Execute(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Execute(args);
}

}  // namespace morvath::cmd
