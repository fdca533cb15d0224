// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.JsonArray;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

/**
 * The files `scc status` lists without names: those under the folder, and
 * those git tracks there, present or deleted.  git's own `.git` (a folder,
 * or the file of a linked work tree or submodule) is never one; a folder
 * that holds one is a work tree of its own, said and left out.
 */
final class Tree {
    private Tree() {}

    /** How long git may take to list what it tracks. */
    private static final long GIT_SECONDS = 120;

    /** The names relative to the folder, sorted, each once; what is left out is said on stderr. */
    static List<String> files(File folder, Report report) {
        TreeSet<String> files = new TreeSet<>();
        JsonArray leftOut = new JsonArray();
        JsonArray workTrees = new JsonArray();
        collect(folder, "", files, leftOut, workTrees);
        for (String name : tracked(folder, report)) {
            if (!Text.representable(name)) {
                leftOut.add(name);
            } else if (!isWorkTree(new File(folder, name))) {
                // A submodule is tracked as its folder: its files are its own.
                files.add(name);
            }
        }
        for (int i = 0; i < leftOut.size(); i++) {
            report.problem("scc: left out " + Text.quoted(leftOut.get(i).getAsString()) + ": " + Text.UNREPRESENTABLE
                    + ".");
        }
        for (int i = 0; i < workTrees.size(); i++) {
            String name = workTrees.get(i).getAsString();
            report.problem("scc: left out " + Text.quoted(name) + ": a work tree of its own (a submodule or another"
                    + " repository); scc -C " + Text.quoted(name) + " status lists its files.");
        }
        if (leftOut.size() > 0) report.root.add("leftOut", leftOut);
        if (workTrees.size() > 0) report.root.add("otherWorkTrees", workTrees);
        return new ArrayList<>(files);
    }

    /**
     * Named files that lie in a work tree below the folder (a submodule's
     * files named from its superproject): the provider of the folder's
     * project does not control them there, so scc says whose they are.
     */
    static void sayOtherWorkTrees(File folder, List<String> names, Report report) {
        for (String name : names) {
            File file = new File(name).isAbsolute() ? new File(name) : new File(folder, name);
            File inner = null;
            for (File up = file.getParentFile(); up != null && !up.equals(folder); up = up.getParentFile()) {
                if (isWorkTree(up)) inner = up;
            }
            if (inner == null || !file.toPath().normalize().startsWith(folder.toPath())) continue;
            String tree = folder.toPath().relativize(inner.toPath()).toString();
            String rest = inner.toPath().relativize(file.toPath().normalize()).toString();
            report.problem("scc: " + Text.quoted(name) + " belongs to the work tree " + Text.quoted(tree)
                    + " (a submodule or another repository), not to this folder's project; scc -C "
                    + Text.quoted(tree) + " status " + Text.quoted(rest) + " asks its own.");
        }
    }

    private static boolean isWorkTree(File folder) {
        return folder.isDirectory() && new File(folder, ".git").exists();
    }

    private static void collect(File folder, String prefix, TreeSet<String> files, JsonArray leftOut,
                                JsonArray workTrees) {
        File[] entries = folder.listFiles();
        if (entries == null) return;
        for (File entry : entries) {
            String name = prefix + entry.getName();
            if (entry.getName().equals(".git")) continue;
            if (!Text.representable(entry.getName())) {
                leftOut.add(name);
            } else if (entry.isDirectory()) {
                if (entry.getName().startsWith(".") || Files.isSymbolicLink(entry.toPath())) continue;
                if (isWorkTree(entry)) {
                    workTrees.add(name);
                } else {
                    collect(entry, name + File.separator, files, leftOut, workTrees);
                }
            } else {
                files.add(name);
            }
        }
    }

    /**
     * What git tracks under the folder (its index, so deleted files too), as
     * names relative to the folder; none when the folder is in no work tree
     * of git.  Asked of git only when a `.git` lies at or above the folder.
     */
    private static List<String> tracked(File folder, Report report) {
        List<String> names = new ArrayList<>();
        boolean inGit = false;
        for (File up = folder; up != null && !inGit; up = up.getParentFile()) inGit = new File(up, ".git").exists();
        if (!inGit) return names;
        try {
            Process git = new ProcessBuilder("git", "ls-files", "-z", "--", ".").directory(folder)
                    .redirectError(ProcessBuilder.Redirect.DISCARD).start();
            git.getOutputStream().close();
            CompletableFuture<byte[]> out = CompletableFuture.supplyAsync(() -> readAll(git.getInputStream()));
            if (!git.waitFor(GIT_SECONDS, TimeUnit.SECONDS)) {
                git.destroyForcibly();
                report.problem("scc: git ls-files did not finish, so files deleted from the tree are not listed.");
                return names;
            }
            // Not a work tree after all (a ceiling, a bare repository): nothing is tracked here.
            if (git.exitValue() != 0) return names;
            byte[] listed = out.get(GIT_SECONDS, TimeUnit.SECONDS);
            if (listed == null) return names;
            String text = new String(listed, Charset.forName(Text.ENCODING));
            for (String name : text.split("\0")) {
                if (!name.isEmpty()) names.add(name.replace('/', File.separatorChar));
            }
        } catch (IOException e) {
            report.problem("scc: git could not be run (" + e.getMessage() + "), so files deleted from the tree are"
                    + " not listed.");
        } catch (ExecutionException | TimeoutException e) {
            report.problem("scc: git ls-files gave no answer, so files deleted from the tree are not listed.");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        return names;
    }

    /**
     * What git says of a folder that lies in a repository but in no work
     * tree (a bare repository, a .git folder), in its own words; null when
     * git finds a work tree there, or none at all, or cannot be run.
     */
    static String gitSays(File folder) {
        try {
            Process git = new ProcessBuilder("git", "rev-parse", "--show-toplevel").directory(folder)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            git.getOutputStream().close();
            CompletableFuture<byte[]> err = CompletableFuture.supplyAsync(() -> readAll(git.getErrorStream()));
            if (!git.waitFor(GIT_SECONDS, TimeUnit.SECONDS)) {
                git.destroyForcibly();
                return null;
            }
            byte[] said = err.get(GIT_SECONDS, TimeUnit.SECONDS);
            if (git.exitValue() == 0 || said == null) return null;
            String text = new String(said, Charset.forName(Text.ENCODING)).strip();
            return text.isEmpty() || text.contains("not a git repository") ? null : text.split("\n")[0];
        } catch (IOException | ExecutionException | TimeoutException e) {
            return null;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return null;
        }
    }

    /** All the stream holds; null when it could not be read. */
    private static byte[] readAll(InputStream in) {
        try (InputStream stream = in) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            stream.transferTo(bytes);
            return bytes.toByteArray();
        } catch (IOException e) {
            return null;
        }
    }
}
