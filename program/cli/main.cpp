/*
 * Entry point of the command-line tool. It first strips the common options --home, --config and
 * --help wherever they stand, then picks a command from the table that commands() returns, trying
 * a two-word name before a one-word one. The words left become the command's options and
 * positional arguments; which options take a value comes from the command's value_options. Folders
 * are resolved before the command runs, and usage errors and other exceptions thrown by the
 * command become exit codes.
 */
#include "base/files.h"
#include "base/settings.h"
#include "base/shipped.h"
#include "cli/cli.h"

#include <csignal>
#include <iostream>

namespace pelquor::cli {

// A function-local static is built on its first call, so any caller gets a constructed table;
// std::map keeps the names sorted, which is the order usage() lists them in.
std::map<std::string, Command>& commands() {
    static std::map<std::string, Command> table;
    return table;
}

std::optional<std::string> Args::option(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

// The UsageError names what is missing; main reports it together with the command's usage line and
// returns exit_usage.
const std::string& Args::arg(size_t n, const char* what) const {
    if (n >= positional.size())
        throw UsageError{std::string("missing ") + what};
    return positional[n];
}

} // namespace pelquor::cli

namespace {

int usage() {
    std::cerr << "usage: pelquor-cli [--home DIR] [--config DIR] COMMAND ...\ncommands:\n";
    for (const auto& [name, cmd] : pelquor::cli::commands())
        std::cerr << "  " << name << " " << cmd.usage << "\n";
    return pelquor::cli::exit_usage;
}

} // namespace

int main(int argc, char** argv) {
    using namespace pelquor::cli;
    // A reader that stops early (pelquor-cli demo | head) must not kill the
    // tool before it has stopped its simulator: writes then fail instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words(argv + 1, argv + argc);
    Args args;
    args.exe_dir = pelquor::executable_folder();
    args.shipped_config = pelquor::shipped_folder(args.exe_dir, "config") + "config/";
    args.sites = pelquor::shipped_folder(args.exe_dir, "sites") + "sites/";
    std::optional<std::string> home, config;
    // Common options may stand anywhere.
    std::vector<std::string> rest;
    // A --home or --config that is the last word has no value, so it falls through to rest and is
    // later read as a flag of the command.
    for (size_t i = 0; i < words.size(); ++i) {
        if ((words[i] == "--home" || words[i] == "--config") && i + 1 < words.size()) {
            (words[i] == "--home" ? home : config) = words[i + 1];
            ++i;
        } else if (words[i] == "--help" || words[i] == "-h") {
            usage();
            return exit_ok;
        } else {
            rest.push_back(words[i]);
        }
    }
    if (rest.empty())
        return usage();
    auto& table = commands();
    std::string name;
    size_t used = 0;
    // Two-word names win: with "group show x", "group show" is tried before "group".
    if (rest.size() >= 2 && table.count(rest[0] + " " + rest[1])) {
        name = rest[0] + " " + rest[1];
        used = 2;
    } else if (table.count(rest[0])) {
        name = rest[0];
        used = 1;
    } else {
        std::cerr << "unknown command: " << rest[0] << "\n";
        return usage();
    }
    const Command& cmd = table.at(name);
    for (size_t i = used; i < rest.size(); ++i) {
        const std::string& w = rest[i];
        // Only words that start with "--" and are longer than two count as options, so "--" alone
        // and "-x" become positional; a repeated option keeps its last value.
        if (w.rfind("--", 0) == 0 && w.size() > 2) {
            bool takes_value = false;
            for (const auto& v : cmd.value_options)
                takes_value |= v == w;
            if (takes_value) {
                if (i + 1 >= rest.size()) {
                    std::cerr << "option " << w << " needs a value\n";
                    return exit_usage;
                }
                args.options[w] = rest[++i];
            } else {
                args.options[w] = "";
            }
        } else {
            args.positional.push_back(w);
        }
    }
    pelquor::Folders folders =
        pelquor::make_folders(home.value_or(pelquor::documents_folder()), args.shipped_config);
    args.home = folders.documents;
    // An explicit --config is used with a separator added and also replaces folders.config;
    // otherwise the home's config folder is used, or the shipped config when that folder does not
    // exist.
    args.config = config ? pelquor::with_separator(*config) : folders.config;
    if (config)
        folders.config = args.config;
    else if (!pelquor::folder_exists(folders.config))
        args.config = folders.shipped_config;
    // UsageError is handled first so its message comes with the usage line; any other
    // std::exception ends with exit_failed.
    try {
        return cmd.run(args);
    } catch (const UsageError& e) {
        std::cerr << "pelquor-cli " << name << ": " << e.message << "\nusage: pelquor-cli " << name
                  << " " << cmd.usage << "\n";
        return exit_usage;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return exit_failed;
    }
}
