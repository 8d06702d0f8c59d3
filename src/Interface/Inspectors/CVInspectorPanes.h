#pragma once

class VAInspectorRegistry;

// The document window's inspector panes, registered once with a registry.
namespace CVInspectorPanes {

void registerPanes(VAInspectorRegistry &registry);

// Until the window controller names its inspected objects itself, the
// registry asks the main document window here: its outline, the styles of
// its effective selection and its selected columns; and a selection change
// in any outline view asks again.
void installInspectedObjectsFallback(VAInspectorRegistry &registry);

} // namespace CVInspectorPanes
