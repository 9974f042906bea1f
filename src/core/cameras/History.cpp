// A site's backups as a git repository, through libgit2.
#include "cameras/History.h"

#include <git2.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <memory>
#include <utility>

#include "files/DatFile.h"
#include "files/DatFileIo.h"

namespace cameras {

namespace {

// libgit2 counts its users; each call holds it while it works.
struct Library {
  Library() { git_libgit2_init(); }
  ~Library() { git_libgit2_shutdown(); }
  // A copy would call shutdown a second time for one init and leave libgit2's count wrong while
  // handles are still in use.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// The free function is a template argument, so the deleter holds no data and an owner is as small
// as a raw pointer. unique_ptr skips the deleter on null, so empty owners need no check.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Repo = std::unique_ptr<git_repository, Freer<git_repository, git_repository_free>>;
using Commit = std::unique_ptr<git_commit, Freer<git_commit, git_commit_free>>;
using Tree = std::unique_ptr<git_tree, Freer<git_tree, git_tree_free>>;
using Entry = std::unique_ptr<git_tree_entry, Freer<git_tree_entry, git_tree_entry_free>>;
using Blob = std::unique_ptr<git_blob, Freer<git_blob, git_blob_free>>;
using Object = std::unique_ptr<git_object, Freer<git_object, git_object_free>>;
using Signature = std::unique_ptr<git_signature, Freer<git_signature, git_signature_free>>;
using Index = std::unique_ptr<git_index, Freer<git_index, git_index_free>>;
using Walk = std::unique_ptr<git_revwalk, Freer<git_revwalk, git_revwalk_free>>;
using Status = std::unique_ptr<git_status_list, Freer<git_status_list, git_status_list_free>>;
using Reference = std::unique_ptr<git_reference, Freer<git_reference, git_reference_free>>;

// "<folder>: <what libgit2 says>"
std::string Failure(const std::string& folder, const std::string& doing) {
  // The last error is kept per thread and a later libgit2 call may replace it, so this is called
  // straight after the call that failed. With no error text, only the folder and the step are
  // named.
  const git_error* e = git_error_last();
  return folder + ": " + doing + (e != nullptr && e->message != nullptr ? std::string(": ") + e->message : std::string());
}

std::string Hex(const git_oid& id) {
  // 40 hex digits and the closing NUL.
  char text[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(text, sizeof text, &id);
  return text;
}

std::string LocalTime(git_time_t seconds) {
  // Shown in this machine's time zone; the offset stored in the commit is not used. Resolve reads
  // typed times as local too, so a printed time can be given back to it.
  return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

// Backups only: a folder inside another repository is not that repository.
Repo OpenRepo(const std::string& folder, std::string& reason) {
  git_repository* repo = nullptr;
  if (git_repository_open_ext(&repo, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    reason = folder + ": no history here (not a git repository; site backup --history makes one)";
    return nullptr;
  }
  // Owned before the bare check, so that the early return frees it.
  Repo out(repo);
  if (git_repository_is_bare(repo)) {
    reason = folder + ": a bare git repository, with no files to back up into";
    return nullptr;
  }
  return out;
}

// The commit HEAD names; null on a repository with none yet (reason empty) or on a failure.
Commit HeadCommit(git_repository* repo, const std::string& folder, std::string& reason) {
  git_reference* head = nullptr;
  const int got = git_repository_head(&head, repo);
  // Both codes mean that HEAD leads to no commit yet. The reason is left untouched here, so
  // callers clear it first and then take a null commit with an empty reason as an empty history,
  // not as a failure.
  if (got == GIT_EUNBORNBRANCH || got == GIT_ENOTFOUND) return nullptr;
  if (got != 0) {
    reason = Failure(folder, "reading HEAD");
    return nullptr;
  }
  Reference ref(head);
  git_object* object = nullptr;
  // HEAD gives a reference, mostly to a branch; peeling follows it to the commit itself.
  if (git_reference_peel(&object, head, GIT_OBJECT_COMMIT) != 0) {
    reason = Failure(folder, "reading HEAD");
    return nullptr;
  }
  // The peel asked for a commit, so the object is one and the cast holds. The owner then frees it
  // as a commit.
  return Commit(reinterpret_cast<git_commit*>(object));
}

// Takes null and gives null, so the HeadCommit of an empty repository can be passed in unchecked;
// EntryId in turn finds nothing in a null tree.
Tree TreeOf(git_commit* commit) {
  git_tree* tree = nullptr;
  if (commit == nullptr || git_commit_tree(&tree, commit) != 0) return nullptr;
  return Tree(tree);
}

Tree ParentTree(git_commit* commit) {
  // A first commit has no parent. Its null tree makes every camera file in it look newly added,
  // which is what ReadHistory reports as First.
  if (git_commit_parentcount(commit) == 0) return nullptr;
  git_commit* parent = nullptr;
  // Parent 0 only, to match the first-parent walk in ReadHistory: a merge is compared with the
  // line it was merged into.
  if (git_commit_parent(&parent, commit, 0) != 0) return nullptr;
  const Commit owned(parent);
  return TreeOf(parent);
}

// A file's blob id in a tree; nullopt when the tree (or the file) is not there.
std::optional<git_oid> EntryId(git_tree* tree, const std::string& path) {
  if (tree == nullptr) return std::nullopt;
  git_tree_entry* entry = nullptr;
  // Walks down the folders of a path such as "gate/cam-5.dat". An entry found by path belongs to
  // the caller, so it has to be freed.
  if (git_tree_entry_bypath(&entry, tree, path.c_str()) != 0) return std::nullopt;
  const Entry owned(entry);
  // A folder of that name counts as no file.
  if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return std::nullopt;
  // The id is copied out before the entry that holds it is freed.
  return *git_tree_entry_id(entry);
}

// Passes a missing id through as nullopt, so it can be wrapped directly around EntryId.
std::optional<std::string> BlobText(git_repository* repo, const std::optional<git_oid>& id) {
  if (!id) return std::nullopt;
  git_blob* blob = nullptr;
  if (git_blob_lookup(&blob, repo, &*id) != 0) return std::nullopt;
  const Blob owned(blob);
  // Built with the blob's size, not up to a NUL, so the text is the committed file byte for byte.
  // CommitBackup compares it with the file on disk and may write it back.
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<std::size_t>(git_blob_rawsize(blob)));
}

// Gives nullopt both when there is no file and when its text does not parse. Where the two must be
// told apart, as in ReadHistory, the blob ids are compared first.
std::optional<DatBlocks> FileAt(git_repository* repo, git_tree* tree, const std::string& path) {
  const std::optional<std::string> text = BlobText(repo, EntryId(tree, path));
  if (!text) return std::nullopt;
  return ParseDat(*text);
}

// The one comparison rule over a whole file: what counts, and the bytes apart.
Comparison CompareFiles(const DatBlocks& before, const DatBlocks& after) {
  Comparison c = Compare(Block::Standard, before.Std, after.Std);
  c.Add(Compare(Block::Title, before.Title, after.Title));
  c.Add(Compare(Block::PrivacyZone, before.PZone, after.PZone));
  return c;
}

// "gate ID 5 (Gate 3 east)"
std::string Who(const SiteBus& bus, const SiteCamera& camera) {
  return bus.Name + " ID " + std::to_string(camera.Id) + (camera.Label.empty() ? "" : " (" + camera.Label + ")");
}

std::string FullPath(const std::string& folder, const std::string& path) {
  return QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(path)).toStdString();
}

// Adds `lines` (with the comment above them) to one of the repository's own files under
// .git/info/, unless its last line is there already.
bool KeepInInfo(git_repository* repo, const std::string& folder, const char* name, const QByteArray& lines,
                std::string& reason) {
  // For a repository with a working folder this path is its .git folder, so the rules are never
  // among the files that get backed up.
  const QString path = QDir(QString::fromUtf8(git_repository_path(repo))).filePath(QString("info/") + name);
  QFile file(path);
  QByteArray text;
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      reason = folder + ": " + path.toStdString() + ": " + file.errorString().toStdString();
      return false;
    }
    text = file.readAll();
    file.close();
  }
  const QList<QByteArray> wanted = lines.trimmed().split('\n');
  // Whole lines are compared, so "/old/report.csv" does not pass for "/report.csv". The last
  // wanted line is the rule itself; the comment above it may be edited or deleted without the rule
  // being added again.
  if (text.split('\n').contains(wanted.back())) return true;
  // The info folder may be missing in a repository made by other means. Append creates the file if
  // need be and keeps what a person wrote in it.
  if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::Append)) {
    reason = folder + ": " + path.toStdString() + ": " + file.errorString().toStdString();
    return false;
  }
  // Without this, a file ending in "*.log" with no line end would run on into the first added
  // line, and both would be spoiled.
  if (!text.isEmpty() && !text.endsWith('\n')) file.write("\n");
  file.write(lines);
  return true;
}

// Kept in the repository itself, not in files of the folder: report.csv, written with its
// time by every run, stays out; a camera file's CR LF line ends stay as the camera list
// writes them, whatever a user's autocrlf says, so the index always holds the committed blob.
bool RepositoryRules(git_repository* repo, const std::string& folder, std::string& reason) {
  // The leading slash ties the rule to the top folder, so a report.csv inside a bus folder is not
  // excluded. "-text" turns off line end conversion for the camera files, and info/attributes
  // outranks a .gitattributes file in the folder.
  return KeepInInfo(repo, folder, "exclude", "# written by every backup run, with its time: not history\n/report.csv\n",
                    reason) &&
         KeepInInfo(repo, folder, "attributes", "# settings files, byte for byte as written\n*.dat -text\n", reason);
}

// What in the folder differs from the commit: changes of tracked files, staged or not, and
// files git does not track (report.csv aside).
std::vector<std::string> Uncommitted(git_repository* repo) {
  std::vector<std::string> out;
  git_status_options options;
  git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // Untracked folders are opened up, so that "gate/notes.txt" is named and not just "gate/".
  // Ignored files are not asked for, which is how the exclude rule keeps report.csv off the list.
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  git_status_list* list = nullptr;
  if (git_status_list_new(&list, repo, &options) != 0) return out;
  const Status owned(list);
  for (std::size_t i = 0; i < git_status_list_entrycount(list); ++i) {
    const git_status_entry* e = git_status_byindex(list, i);
    // A file changed on disk has a workdir delta; one that is only staged has just the delta from
    // HEAD to the index.
    const git_diff_delta* d = e->index_to_workdir != nullptr ? e->index_to_workdir : e->head_to_index;
    if (d == nullptr) continue;
    const char* path = d->new_file.path != nullptr ? d->new_file.path : d->old_file.path;
    if (path != nullptr && (out.empty() || out.back() != path)) out.emplace_back(path);
  }
  return out;
}

// The base for the very first commit, when there is no committed tree to update. A builder without
// a source tree starts empty, and writing it stores the empty tree as an object that can be looked
// up.
Tree EmptyTree(git_repository* repo) {
  git_treebuilder* builder = nullptr;
  if (git_treebuilder_new(&builder, repo, nullptr) != 0) return nullptr;
  git_oid id;
  const int written = git_treebuilder_write(&id, builder);
  // Freed before the result is checked, so that both ways out release it.
  git_treebuilder_free(builder);
  git_tree* tree = nullptr;
  if (written != 0 || git_tree_lookup(&tree, repo, &id) != 0) return nullptr;
  return Tree(tree);
}

// Git's configured user; the tool where none is set.
Signature Author(git_repository* repo) {
  git_signature* sig = nullptr;
  // Fails when user.name or user.email is not configured; a backup must still be able to commit on
  // such a machine.
  if (git_signature_default(&sig, repo) == 0) return Signature(sig);
  if (git_signature_now(&sig, "Orvane", "orvane@localhost") == 0) return Signature(sig);
  return nullptr;
}

std::string Counted(std::size_t n, const char* what) { return std::to_string(n) + " " + what; }

// Makes one summary line, a blank line and then a line for each camera that is new, changed or
// failed, as in "3 backed up, 1 changed, 0 failed" followed by "gate ID 5 (Gate 3 east): first
// backup".
std::string MessageOf(const Site& site, const std::string& when, const BackupCommit& c) {
  const std::string name = site.Name.empty() ? FileNameOf(site.Path) : site.Name;
  std::string text = name + ": backup of " + when + ": " + Counted(c.BackedUp, "backed up") + ", " +
                     Counted(c.Changed, "changed") + ", " + Counted(c.Failed, "failed") + "\n";
  std::string body;
  for (const CommittedCamera& cam : c.Cameras) {
    // The indices were set by CommitBackup from this same site, so the lookups stay in range only
    // if the site is passed on unaltered.
    const SiteBus& bus = site.Buses[cam.Bus];
    const std::string who = Who(bus, bus.Cameras[cam.Camera]);
    switch (cam.Is) {
      case CommittedCamera::What::Unchanged: break;
      case CommittedCamera::What::New: body += who + ": first backup\n"; break;
      case CommittedCamera::What::Changed: {
        std::string changes;
        for (const Difference& d : cam.Changes) changes += (changes.empty() ? "" : "; ") + ChangeText(d);
        // The list is empty when the old or the new file could not be parsed; the bytes differ,
        // but no setting can be named.
        body += who + ": " + (changes.empty() ? std::string("changed") : changes) + "\n";
        break;
      }
      case CommittedCamera::What::Failed:
        body += who + ": failed (" + cam.Reason + "), " +
                (cam.Kept ? "keeps its last good file" : "no earlier file") + "\n";
        break;
    }
  }
  if (!body.empty()) text += "\n" + body;
  return text;
}

const QRegularExpression& DatePattern() {
  // Checks the shape only: "2027-13-40" matches and is turned down later as no such date. Text of
  // this shape is never tried as a revision, so a tag named "2027-01-04" has to be given as
  // "tags/2027-01-04".
  static const QRegularExpression pattern(R"(^\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2})?)?$)");
  return pattern;
}

// A point of the history as git names a revision or as a local time (see the header).
Commit Resolve(git_repository* repo, const std::string& folder, const std::string& point, std::string& reason) {
  const QString text = QString::fromStdString(point);
  if (DatePattern().match(text).hasMatch()) {
    QString normal = text;
    normal.replace('T', ' ');
    QDateTime at;
    // The longest format comes first, and the missing parts count as zero. "2027-01-04" therefore
    // means 00:00:00 of that day, and a backup made at 02:00:01 on it is already too late to be
    // found.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
      at = QDateTime::fromString(normal, format);
      if (at.isValid()) break;
    }
    if (!at.isValid()) {
      reason = point + ": no such date";
      return nullptr;
    }
    git_revwalk* walk = nullptr;
    if (git_revwalk_new(&walk, repo) != 0) {
      reason = Failure(folder, "reading the history");
      return nullptr;
    }
    const Walk owned(walk);
    // Follows the same line of commits as ReadHistory, so the times listed there are the ones
    // found here.
    git_revwalk_simplify_first_parent(walk);
    if (git_revwalk_push_head(walk) != 0) {
      reason = folder + ": no backup in the history yet";
      return nullptr;
    }
    git_oid id;
    std::string first;
    // Runs from the newest commit back, so the first one not later than the asked time is the
    // answer. If none is, `first` ends up with the time of the oldest commit, for the reason
    // below.
    while (git_revwalk_next(&id, walk) == 0) {
      git_commit* commit = nullptr;
      if (git_commit_lookup(&commit, repo, &id) != 0) continue;
      Commit c(commit);
      first = LocalTime(git_commit_time(commit));
      if (git_commit_time(commit) <= at.toSecsSinceEpoch()) return c;
    }
    reason = point + ": no backup then or before" + (first.empty() ? "" : "; the first is of " + first);
    return nullptr;
  }
  git_object* object = nullptr;
  if (git_revparse_single(&object, repo, point.c_str()) != 0) {
    reason = point + ": no such revision in " + folder;
    return nullptr;
  }
  const Object owned(object);
  git_object* peeled = nullptr;
  // An annotated tag is an object of its own and has to be peeled to its commit. A revision that
  // names a file or a folder, such as "HEAD:gate", has no commit and fails here.
  if (git_object_peel(&peeled, object, GIT_OBJECT_COMMIT) != 0) {
    reason = point + ": no commit in " + folder;
    return nullptr;
  }
  return Commit(reinterpret_cast<git_commit*>(peeled));
}

// The cameras of the site the filter takes, with their paths.
std::vector<HistoryCamera> Chosen(const Site& site, const CameraFilter& filter) {
  std::vector<HistoryCamera> out;
  for (std::size_t b = 0; b < site.Buses.size(); ++b) {
    const SiteBus& bus = site.Buses[b];
    // The two tests are independent: ID 5 with no bus named takes camera 5 of every bus that has
    // one. A filter that matches nothing gives an empty list, not an error.
    if (!filter.Bus.empty() && bus.Name != filter.Bus) continue;
    for (std::size_t c = 0; c < bus.Cameras.size(); ++c) {
      if (filter.Id >= 0 && bus.Cameras[c].Id != filter.Id) continue;
      out.push_back({b, c, HistoryPath(bus, bus.Cameras[c].Id)});
    }
  }
  return out;
}

}  // namespace

bool HistoryAvailable() { return true; }

bool OpenHistory(const std::string& folder, std::string& note, std::string& reason) {
  // Declared first so that it is destroyed last: the owners below must free their handles before
  // libgit2 may shut down. The other calls keep the same order.
  const Library lib;
  note.clear();
  git_repository* repo = nullptr;
  // With no search upwards, a backup folder that lies inside some other repository gets a
  // repository of its own.
  if (git_repository_open_ext(&repo, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    // What is in the folder stays; the first backup's commit takes in the cameras' files.
    if (git_repository_init(&repo, folder.c_str(), 0) != 0) {
      reason = Failure(folder, "cannot make a git repository");
      return false;
    }
    note = folder + ": made a git repository for the history";
  }
  const Repo owned(repo);
  if (git_repository_is_bare(repo)) {
    reason = folder + ": a bare git repository, with no files to back up into";
    return false;
  }
  // Done on every call and not just for a new repository, so a rule that was removed since comes
  // back before the next run is committed.
  return RepositoryRules(repo, folder, reason);
}

std::optional<BackupCommit> CommitBackup(const std::string& folder, const Site& site, const SiteResult& result,
                                         const std::string& when, std::string& reason) {
  const Library lib;
  const Repo repo = OpenRepo(folder, reason);
  if (!repo) return std::nullopt;
  // HeadCommit leaves the reason empty for a repository without commits, so an old text here would
  // turn a first backup into a failure.
  reason.clear();
  const Commit head = HeadCommit(repo.get(), folder, reason);
  if (!head && !reason.empty()) return std::nullopt;
  const Tree headTree = TreeOf(head.get());

  BackupCommit out;
  std::vector<std::string> paths;    // the updates' paths, kept alive for libgit2
  std::vector<git_oid> blobs;
  // Indices, because both vectors may move their elements while they grow. Pointers into them are
  // taken only after the loop, when their sizes are final.
  std::vector<std::pair<std::size_t, std::size_t>> updates;  // (path, blob) indices

  // Stops at the shorter of the two lists, so cameras without a result are left out of the commit
  // and its counts.
  for (std::size_t b = 0; b < site.Buses.size() && b < result.Buses.size(); ++b) {
    const SiteBus& bus = site.Buses[b];
    const BusResult& busResult = result.Buses[b];
    for (std::size_t c = 0; c < bus.Cameras.size() && c < busResult.Cameras.size(); ++c) {
      const SiteCameraResult& r = busResult.Cameras[c];
      CommittedCamera cam;
      cam.Bus = b;
      cam.Camera = c;
      cam.Path = HistoryPath(bus, bus.Cameras[c].Id);
      const std::string full = FullPath(folder, cam.Path);
      // Read from the last commit, not from the disk, where the run has already replaced the file.
      const std::optional<std::string> before = BlobText(repo.get(), EntryId(headTree.get(), cam.Path));
      std::optional<std::string> take;  // the file's text that goes into the commit

      // The qualifier is needed: the unnamed namespace above has a Status of its own, the owner of
      // a status list.
      if (r.Result.State == cameras::Status::BackedUp) {
        ++out.BackedUp;
        std::string why;
        const std::optional<std::string> now = ReadFileBytes(full, why);
        if (!now) {
          // A camera reported as backed up must have a readable file; if not, the whole commit is
          // given up. Blobs stored so far stay unreferenced, and HEAD has not moved.
          reason = why;
          return std::nullopt;
        }
        const std::optional<DatBlocks> a = before ? ParseDat(*before) : std::nullopt;
        const std::optional<DatBlocks> z = ParseDat(*now);
        // Needs both files parsed. If either is not, the bytes alone decide below.
        if (a && z && CompareFiles(*a, *z).Same()) {
          // Only bytes that change by themselves moved: the committed file stands.
          if (*now != *before && !WriteDatFile(full, *before, why)) {
            reason = why;
            return std::nullopt;
          }
        } else if (!before || *now != *before) {
          // Reached when nothing was committed for this camera, or when the bytes differ and the
          // files are not the same under the comparison rule or cannot be parsed. A file identical
          // to the committed one stays Unchanged.
          cam.Is = before ? CommittedCamera::What::Changed : CommittedCamera::What::New;
          if (a && z) cam.Changes = CompareFiles(*a, *z).Settings;
          take = now;
        }
      } else {
        cam.Is = CommittedCamera::What::Failed;
        cam.Reason = SiteResultText(r, busResult.End);
        cam.Kept = before.has_value();
        // A file from before the history, of a camera that did not answer now: its last
        // good file, as far as anyone can tell, and taken in as that.
        std::string why;
        // Only when the history has nothing for this camera; otherwise the committed file stands.
        // The file must parse to be taken in, and failing to read it is no error here, as the
        // camera has failed already.
        if (!before && QFileInfo(QString::fromStdString(full)).isFile()) {
          const std::optional<std::string> earlier = ReadFileBytes(full, why);
          if (earlier && ParseDat(*earlier)) {
            take = earlier;
            cam.Kept = true;
          }
        }
        ++out.Failed;
      }
      // A failed camera's earlier file goes into the commit without being counted, so a commit may
      // well say "0 changed".
      if (cam.Is == CommittedCamera::What::Changed || cam.Is == CommittedCamera::What::New) ++out.Changed;
      if (take) {
        git_oid id;
        // Stored from memory, so no line end conversion can touch the bytes.
        if (git_blob_create_from_buffer(&id, repo.get(), take->data(), take->size()) != 0) {
          reason = Failure(folder, "writing " + cam.Path);
          return std::nullopt;
        }
        paths.push_back(cam.Path);
        blobs.push_back(id);
        updates.emplace_back(paths.size() - 1, blobs.size() - 1);
      }
      out.Cameras.push_back(std::move(cam));
    }
  }

  // Failed cameras alone make no commit unless an earlier file of theirs was taken in.
  if (updates.empty()) {
    if (head) out.LastWhen = LocalTime(git_commit_time(head.get()));
    out.LeftUncommitted = Uncommitted(repo.get());
    return out;
  }

  std::vector<git_tree_update> changes;
  for (const auto& [p, i] : updates) {
    git_tree_update u{};
    // Adds or replaces just these paths in the last commit's tree. Everything else in it stays,
    // such as the files of failed cameras and of cameras no longer in the site. The index is not
    // used, so a person's staged change does not slip into the commit.
    u.action = GIT_TREE_UPDATE_UPSERT;
    u.id = blobs[i];
    u.filemode = GIT_FILEMODE_BLOB;
    u.path = paths[p].c_str();
    changes.push_back(u);
  }
  const Tree baseline = headTree ? Tree() : EmptyTree(repo.get());
  git_tree* base = headTree ? headTree.get() : baseline.get();
  git_oid treeId;
  git_tree* tree = nullptr;
  // The null test must come first, since making the empty tree can fail. The updated tree is known
  // only by its id until the lookup.
  if (base == nullptr || git_tree_create_updated(&treeId, repo.get(), base, changes.size(), changes.data()) != 0 ||
      git_tree_lookup(&tree, repo.get(), &treeId) != 0) {
    reason = Failure(folder, "writing the commit's tree");
    return std::nullopt;
  }
  const Tree newTree(tree);
  // The signature carries the present time, and that becomes the commit's time, which LastWhen,
  // ReadHistory and Resolve go by. `when` appears in the message only.
  const Signature author = Author(repo.get());
  if (!author) {
    reason = Failure(folder, "naming the commit's author");
    return std::nullopt;
  }
  // Made after the loop, once the counts and the camera list are complete.
  out.Message = MessageOf(site, when, out);
  const git_commit* parents[] = {head.get()};
  git_oid commitId;
  // Naming HEAD moves the current branch to the new commit. libgit2 refuses if the branch's tip is
  // no longer the given parent, so a commit made meanwhile by someone else is not dropped. On a
  // first commit the count is 0 and the null parent is not looked at.
  if (git_commit_create(&commitId, repo.get(), "HEAD", author.get(), author.get(), nullptr, out.Message.c_str(),
                        tree, head ? 1 : 0, parents) != 0) {
    reason = Failure(folder, "committing");
    return std::nullopt;
  }
  out.Committed = true;
  out.Commit = Hex(commitId);

  // The index follows the commit for the files it took, so that git status shows them clean;
  // what else the index holds (a person's staged change) stays staged.
  git_index* index = nullptr;
  if (git_repository_index(&index, repo.get()) != 0) {
    reason = Failure(folder, "reading the index");
    return std::nullopt;
  }
  const Index ownedIndex(index);
  // Without force, the file is read again only if it changed on disk.
  git_index_read(index, 0);
  for (const auto& u : updates) {
    // Takes the file from the folder, not the blob just stored. The two agree because the "-text"
    // rule from OpenHistory switches conversion off.
    if (git_index_add_bypath(index, paths[u.first].c_str()) != 0) {
      reason = Failure(folder, "updating the index");
      return std::nullopt;
    }
  }
  // Until this write the new entries exist in memory only. The status below has to come after it,
  // or the files just committed would be listed as left over.
  if (git_index_write(index) != 0) {
    reason = Failure(folder, "writing the index");
    return std::nullopt;
  }
  out.LeftUncommitted = Uncommitted(repo.get());
  return out;
}

std::optional<std::vector<CameraHistory>> ReadHistory(const std::string& folder, const Site& site,
                                                      const CameraFilter& filter, std::string& reason) {
  const Library lib;
  const Repo repo = OpenRepo(folder, reason);
  if (!repo) return std::nullopt;
  reason.clear();
  const Commit head = HeadCommit(repo.get(), folder, reason);
  if (!head) {
    if (reason.empty()) reason = folder + ": no backup in the history yet";
    return std::nullopt;
  }
  git_revwalk* walk = nullptr;
  if (git_revwalk_new(&walk, repo.get()) != 0) {
    reason = Failure(folder, "reading the history");
    return std::nullopt;
  }
  const Walk ownedWalk(walk);
  // Reversed, so that parents come before children and each camera's changes are appended oldest
  // first.
  git_revwalk_sorting(walk, GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE);
  git_revwalk_simplify_first_parent(walk);
  git_revwalk_push(walk, git_commit_id(head.get()));

  std::vector<CameraHistory> out;
  // Every chosen camera gets its entry up front, so one that never changed is still returned, with
  // an empty list.
  for (const HistoryCamera& c : Chosen(site, filter)) out.push_back({c, {}});
  git_oid id;
  while (git_revwalk_next(&id, walk) == 0) {
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo.get(), &id) != 0) continue;
    const Commit commit(raw);
    const Tree after = TreeOf(raw);
    const Tree before = ParentTree(raw);
    for (CameraHistory& cam : out) {
      const std::optional<git_oid> a = EntryId(before.get(), cam.Path);
      const std::optional<git_oid> z = EntryId(after.get(), cam.Path);
      // Skips a camera that is absent on both sides or has the same blob on both. Comparing ids
      // needs no file contents, so only commits that touched a camera cost a read and a parse.
      if (a.has_value() == z.has_value() && (!a || git_oid_equal(&*a, &*z))) continue;
      // First and Removed are judged against the parent commit alone: no file before, or no file
      // after.
      CameraChange change{Hex(id), LocalTime(git_commit_time(raw)), !a, !z, {}};
      if (a && z) {
        const std::optional<DatBlocks> was = FileAt(repo.get(), before.get(), cam.Path);
        const std::optional<DatBlocks> is = FileAt(repo.get(), after.get(), cam.Path);
        // If either file does not parse, the change is still listed, but without settings.
        if (was && is) {
          change.Settings = CompareFiles(*was, *is).Settings;
          // Only bytes that change by themselves: no change of the camera.
          if (change.Settings.empty()) continue;
        }
      }
      cam.Changes.push_back(std::move(change));
    }
  }
  return out;
}

std::optional<HistoryDiff> DiffHistory(const std::string& folder, const Site& site, const CameraFilter& filter,
                                       const std::string& from, const std::string& to, std::string& reason) {
  const Library lib;
  const Repo repo = OpenRepo(folder, reason);
  if (!repo) return std::nullopt;
  reason.clear();
  // Checked ahead of the two points, so that an empty history is named as such and not as an
  // unknown revision.
  if (!HeadCommit(repo.get(), folder, reason)) {
    if (reason.empty()) reason = folder + ": no backup in the history yet";
    return std::nullopt;
  }
  const Commit a = Resolve(repo.get(), folder, from, reason);
  if (!a) return std::nullopt;
  // Which point is older is not checked. With `from` later than `to`, the settings read backwards:
  // the newer value first, then the older.
  const Commit z = Resolve(repo.get(), folder, to.empty() ? std::string("HEAD") : to, reason);
  if (!z) return std::nullopt;
  HistoryDiff out;
  out.From = {Hex(*git_commit_id(a.get())), LocalTime(git_commit_time(a.get()))};
  out.To = {Hex(*git_commit_id(z.get())), LocalTime(git_commit_time(z.get()))};
  const Tree before = TreeOf(a.get());
  const Tree after = TreeOf(z.get());
  for (const HistoryCamera& c : Chosen(site, filter)) {
    CameraDiff d;
    // Fills the three inherited fields, Bus, Camera and Path, in one assignment.
    static_cast<HistoryCamera&>(d) = c;
    const std::optional<DatBlocks> was = FileAt(repo.get(), before.get(), c.Path);
    const std::optional<DatBlocks> is = FileAt(repo.get(), after.get(), c.Path);
    d.InFrom = was.has_value();
    d.InTo = is.has_value();
    // With a file at one point only there is nothing to compare; InFrom and InTo tell the caller
    // which side lacks it.
    if (was && is) d.Settings = CompareFiles(*was, *is).Settings;
    out.Cameras.push_back(std::move(d));
  }
  return out;
}

}  // namespace cameras
