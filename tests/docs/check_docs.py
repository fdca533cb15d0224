"""The documentation's references hold: every relative link of README.md,
CONTRIBUTING.md and docs/*.md names a file of the tree (and a heading of it,
after #), and every script a code block of the README runs is there and
executable.

usage: check_docs.py SOURCE_DIR
"""
import os
import re
import sys
import unittest

SOURCE = ""


def documents():
    names = ["README.md", "CONTRIBUTING.md"]
    names += sorted("docs/" + n for n in os.listdir(os.path.join(SOURCE, "docs")) if n.endswith(".md"))
    return names


def read(relative):
    with open(os.path.join(SOURCE, relative), encoding="utf-8") as f:
        return f.read()


def without_code(text):
    return re.sub(r"```.*?```", "", text, flags=re.S)


def anchors(text):
    """The anchors a Markdown renderer makes of the headings."""
    made = set()
    for heading in re.findall(r"^#+ (.+)$", without_code(text), re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        made.add(slug)
    return made


class References(unittest.TestCase):
    def test_links_name_files_and_headings_that_exist(self):
        for document in documents():
            text = without_code(read(document))
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", target):
                    continue
                with self.subTest(document=document, link=target):
                    path, _, anchor = target.partition("#")
                    linked = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                    self.assertTrue(os.path.exists(os.path.join(SOURCE, linked)), linked)
                    if anchor:
                        self.assertIn(anchor, anchors(read(linked)))

    def test_the_readme_references_every_document(self):
        readme = read("README.md")
        for document in documents()[1:]:
            with self.subTest(document=document):
                self.assertIn("](" + document + ")", readme)

    def test_the_scripts_the_readme_runs_are_there(self):
        blocks = re.findall(r"```sh\n(.*?)```", read("README.md"), re.S)
        scripts = set(re.findall(r"^(scripts/[\w.-]+)", "".join(blocks), re.M))
        self.assertTrue(scripts)
        for script in sorted(scripts):
            with self.subTest(script=script):
                path = os.path.join(SOURCE, script)
                self.assertTrue(os.path.isfile(path))
                self.assertTrue(os.access(path, os.X_OK))


if __name__ == "__main__":
    SOURCE = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
