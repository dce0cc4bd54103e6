// The table of builtinScriptExtensions: out/script-extensions.bin compiled into the library, from
// out/script-extensions.inc, which this command writes (a test holds the two equal):
//
//   tavo-table embed out/script-extensions.bin tavoBuiltinScriptExtensions >
//   out/script-extensions.inc
//
// A file of its own, so that a static build that never calls builtinScriptExtensions,
// scriptExtensions, resolvedScripts or isSingleScript links none of it.
#include "script_resolver.h"
#include "tavo.h"

namespace {
#include "../out/script-extensions.inc"
} // namespace

namespace tavo {

const ScriptExtensions& builtinScriptExtensions() noexcept {
    // Created on the first call, never before main; loadImage never throws.
    struct Loaded {
        ScriptExtensions extensions;
        Loaded() noexcept {
            extensions.loadImage(tavoBuiltinScriptExtensions, sizeof tavoBuiltinScriptExtensions,
                                 builtinScripts());
        }
    };
    static const Loaded loaded;
    return loaded.extensions;
}

ScriptSet resolvedScripts(std::string_view text) noexcept {
    return detail::ScriptResolver::resolve(builtinScriptExtensions(), text.data(), text.size());
}

ScriptSet resolvedScripts(std::u16string_view text) noexcept {
    return detail::ScriptResolver::resolve(builtinScriptExtensions(), text.data(), text.size());
}

bool isSingleScript(std::string_view text) noexcept { return !resolvedScripts(text).empty(); }

bool isSingleScript(std::u16string_view text) noexcept { return !resolvedScripts(text).empty(); }

} // namespace tavo
