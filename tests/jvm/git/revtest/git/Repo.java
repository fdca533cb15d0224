// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** A git repository in the scratch folder, made and inspected with git itself. */
final class Repo {
    final Path dir;

    private Repo(Path dir) {
        this.dir = dir;
    }

    /** A fresh folder of the scratch area (no repository). */
    static Path folder(String name) {
        try {
            Path dir = Paths.get(System.getProperty("test.work"), name).toAbsolutePath();
            if (Files.exists(dir)) deleteTree(dir);
            Files.createDirectories(dir);
            return dir.toRealPath();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A new repository with a user of its own. */
    static Repo create(String name) {
        Repo repo = new Repo(folder(name));
        repo.git("init", "-q");
        return repo.configured();
    }

    /** The repository that already is in `dir`, given the test's user. */
    static Repo at(Path dir) {
        return new Repo(dir).configured();
    }

    private Repo configured() {
        Repo repo = this;
        repo.git("config", "user.name", "Tess Tester");
        repo.git("config", "user.email", "tess@example.org");
        repo.git("config", "commit.gpgsign", "false");
        repo.git("config", "core.autocrlf", "false");
        return repo;
    }

    /** A repository with these files committed, each holding its name and a line feed. */
    static Repo withFiles(String name, String... files) {
        Repo repo = create(name);
        for (String file : files) repo.write(file, file + "\n");
        repo.git("add", "--", ".");
        repo.git("commit", "-q", "-m", "start");
        return repo;
    }

    static final class Result {
        final int exitCode;
        final String out;
        final String err;

        Result(int exitCode, String out, String err) {
            this.exitCode = exitCode;
            this.out = out;
            this.err = err;
        }
    }

    Result run(String... args) {
        List<String> command = new ArrayList<>(List.of("git", "-c", "core.quotepath=off"));
        command.addAll(Arrays.asList(args));
        ProcessBuilder builder = new ProcessBuilder(command).directory(dir.toFile());
        builder.environment().put("LC_ALL", "C");
        try {
            Process process = builder.start();
            process.getOutputStream().close();
            ByteArrayOutputStream err = new ByteArrayOutputStream();
            Thread errors = new Thread(() -> copy(process.getErrorStream(), err));
            errors.start();
            String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            int code = process.waitFor();
            errors.join();
            return new Result(code, out, err.toString(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }

    /** git's standard output; the call must succeed. */
    String git(String... args) {
        Result result = run(args);
        assertEquals(0, result.exitCode, "git " + String.join(" ", args) + ": " + result.err);
        return result.out;
    }

    /** The files of a commit, in git's order. */
    List<String> filesOf(String commit) {
        String out = git("show", "--name-only", "-z", "--format=", commit);
        List<String> names = new ArrayList<>();
        for (String name : out.split("\0")) {
            if (!name.isEmpty() && !name.equals("\n")) names.add(name.strip());
        }
        return names;
    }

    String subjectOf(String commit) {
        return git("log", "-1", "--format=%s", commit).strip();
    }

    int commitCount() {
        return Integer.parseInt(git("rev-list", "--count", "HEAD").strip());
    }

    /** The porcelain v1 status line of one file, or "" when git has nothing to say. */
    String statusOf(String file) {
        String out = git("status", "--porcelain", "-z", "--ignored", "--", file);
        return out.isEmpty() ? "" : out.substring(0, 2);
    }

    String path(String file) {
        return dir.resolve(file).toString();
    }

    void write(String file, String content) {
        try {
            Path target = dir.resolve(file);
            Files.createDirectories(target.getParent());
            Files.write(target, content.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    void append(String file, String content) {
        write(file, read(file) + content);
    }

    String read(String file) {
        try {
            return new String(Files.readAllBytes(dir.resolve(file)), StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    boolean exists(String file) {
        return Files.exists(dir.resolve(file));
    }

    void delete(String file) {
        try {
            Files.delete(dir.resolve(file));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static void deleteTree(Path root) throws IOException {
        try (var paths = Files.walk(root)) {
            for (Path path : (Iterable<Path>) paths.sorted((a, b) -> b.compareTo(a))::iterator) {
                path.toFile().setWritable(true);
                Files.delete(path);
            }
        }
    }

    private static void copy(InputStream in, ByteArrayOutputStream out) {
        try {
            in.transferTo(out);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
