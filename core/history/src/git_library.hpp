#pragma once
// libgit2, loaded on the first Git access instead of at the start of every run. Linked in,
// it and the libraries it brings (SSH, TLS, Kerberos, HTTP and regular expressions, about a
// dozen) were mapped and relocated by every program that holds the history, a render of an
// empty file included, while most runs never open a repository. The headers still give
// every function its type, so a call through the table is checked as a direct one would be.

#include <git2.h>
#include <git2/sys/commit_graph.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <string_view>

namespace quarnel::history::lib {

// Every libgit2 function the history calls, by its name without the "git_" prefix: the one
// list from which the table and its loader are made.
#define QUARNEL_GIT_FUNCTIONS(X)  \
  X(libgit2_init)                 \
  X(libgit2_opts)                 \
  X(error_clear)                  \
  X(error_set_str)                \
  X(buf_dispose)                  \
  X(oid_tostr)                    \
  X(repository_open_ext)          \
  X(repository_free)              \
  X(repository_is_bare)           \
  X(repository_is_shallow)        \
  X(repository_workdir)           \
  X(repository_commondir)         \
  X(repository_odb)               \
  X(repository_set_odb)           \
  X(repository_index)             \
  X(repository_config_snapshot)   \
  X(reference_lookup)             \
  X(reference_name_to_id)         \
  X(reference_type)               \
  X(reference_symbolic_target)    \
  X(reference_free)               \
  X(branch_iterator_new)          \
  X(branch_next)                  \
  X(branch_name)                  \
  X(branch_iterator_free)         \
  X(revparse_single)              \
  X(object_lookup)                \
  X(object_peel)                  \
  X(object_id)                    \
  X(object_free)                  \
  X(commit_free)                  \
  X(merge_base)                   \
  X(describe_options_init)        \
  X(describe_format_options_init) \
  X(describe_commit)              \
  X(describe_format)              \
  X(describe_result_free)         \
  X(tree_lookup)                  \
  X(tree_entrycount)              \
  X(tree_entry_byindex)           \
  X(tree_entry_byname)            \
  X(tree_entry_id)                \
  X(tree_entry_name)              \
  X(tree_entry_type)              \
  X(tree_entry_filemode_raw)      \
  X(tree_walk)                    \
  X(tree_entry_free)              \
  X(tree_free)                    \
  X(blob_free)                    \
  X(index_caps)                   \
  X(index_set_caps)               \
  X(index_find)                   \
  X(index_entrycount)             \
  X(index_get_byindex)            \
  X(index_get_bypath)             \
  X(index_entry_stage)            \
  X(index_free)                   \
  X(config_get_bool)              \
  X(config_get_int32)             \
  X(config_get_string_buf)        \
  X(config_iterator_new)          \
  X(config_next)                  \
  X(config_iterator_free)         \
  X(config_free)                  \
  X(odb_new)                      \
  X(odb_backend_pack)             \
  X(odb_backend_loose)            \
  X(odb_init_backend)             \
  X(odb_add_backend)              \
  X(odb_set_commit_graph)         \
  X(odb_hash)                     \
  X(odb_read)                     \
  X(odb_read_header)              \
  X(odb_object_type)              \
  X(odb_object_data)              \
  X(odb_object_size)              \
  X(odb_object_free)              \
  X(odb_free)                     \
  X(commit_graph_open)            \
  X(commit_graph_free)

struct Git {
#define QUARNEL_GIT_MEMBER(name) decltype(&::git_##name) name;
  QUARNEL_GIT_FUNCTIONS(QUARNEL_GIT_MEMBER)
#undef QUARNEL_GIT_MEMBER
};

// Loads libgit2 and sets it up, once per process and safe from any thread; false when the
// library or one of its functions cannot be loaded, and then on every later call too.
bool load_git();

// The loaded functions. Only for code past a load_git() that returned true, which holds
// for anything that has a libgit2 object in hand.
const Git& git();

// Why Git cannot be used, for the user: which library could not be loaded or lacks which
// function; empty while it can be (or has not been tried).
std::string_view git_unavailable();

}  // namespace quarnel::history::lib
