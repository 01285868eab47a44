%{
#include "engine/sql/grammars/TestGrammars.h"
%}

%token NUM 257
%token IDENT 258
%token COMMENT 266
%token BLANK 267
%token TAB 268
%token NEWLINE 269
%token ILLEGAL 270

%left '+' '-'
%left '*' '/'

%start line

%%

line : expr ';'  { Result = $1; }
     ;

expr : expr '+' expr  { $$ = "(" + $1 + " + " + $3 + ")"; }
     | expr '-' expr  { $$ = "(" + $1 + " - " + $3 + ")"; }
     | expr '*' expr  { $$ = "(" + $1 + " * " + $3 + ")"; }
     | expr '/' expr  { $$ = "(" + $1 + " / " + $3 + ")"; }
     | '(' expr ')'   { $$ = $2; }
     | NUM
     | IDENT
     ;

%%

TStrictParser::TStrictParser() {
  yyLayoutFirst = strict::COMMENT;
  yyLayoutLast = strict::NEWLINE;
  yyIllegalToken = strict::ILLEGAL;
}
