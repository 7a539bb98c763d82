// Stands in for a library folder that has no modules yet.
namespace quorel_empty_library {}
