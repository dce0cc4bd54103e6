// tavo_oracle_compare's word modes (oracle_words.cpp):
//   tavo_oracle_compare word-texts TABLE DIR
//   tavo_oracle_compare words TABLE DIR
// word-texts writes DIR/NAME.txt, texts to split into words: real text, and random text drawn
// from every class of a table of word classes; words holds spanWord and isWordLike with that table
// to DIR/NAME.words (a reference's segments: the UTF-16 offset where each ends and 1 where it is
// word-like, one per line) outside the code points of DIR/NAME.dict (the UTF-16 offsets of those
// it reads with a dictionary): tests/node_words.mjs writes both.
#ifndef TAVO_ORACLE_WORDS_H
#define TAVO_ORACLE_WORDS_H

int writeWordTexts(const char* table, const char* dir);
int compareWordTexts(const char* table, const char* dir);

#endif
