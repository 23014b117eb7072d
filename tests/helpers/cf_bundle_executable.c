/* The executable of the bundles the object-layer tests build: one exported
   function and one exported datum, found by name. */
int velloran_bundle_add(int a, int b) { return a + b; }

int velloran_bundle_answer = 42;
