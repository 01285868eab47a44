%{
#include "engine/sql/MiraError.h"
#include "engine/sql/grammars/TestGrammars.h"
%}

%token NUM 257
%token IDENT 258
%token STRING 259
%token AND 260
%token OR 261
%token ABORT 262
%token ACCEPT 263
%token THROW 264
%token FAIL 265
%token COMMENT 266
%token BLANK 267
%token TAB 268
%token NEWLINE 269
%token ILLEGAL 270

%left OR
%left AND
%nonassoc '=' '<'
%left '+' '-'
%left '*' '/'
%precedence UMINUS
%right '^'

%start script

%%

script : stmts
       ;

stmts : stmt
      | stmts stmt
      ;

stmt : expr ';'    { Statements.push_back($1); }
     | error ';'   { Statements.push_back("error"); }
     | ABORT ';'   { yyabort(); }
     | ACCEPT ';'  { yyaccept(); }
     | THROW ';'   { throw EMiraError("thrown by an action"); }
     | FAIL ';'    { yyerrlab(); }
     ;

expr : expr OR expr   { $$ = "(" + $1 + " OR " + $3 + ")"; }
     | expr AND expr  { $$ = "(" + $1 + " AND " + $3 + ")"; }
     | expr '=' expr  { $$ = "(" + $1 + " = " + $3 + ")"; }
     | expr '<' expr  { $$ = "(" + $1 + " < " + $3 + ")"; }
     | expr '+' expr  { $$ = "(" + $1 + " + " + $3 + ")"; }
     | expr '-' expr  { $$ = "(" + $1 + " - " + $3 + ")"; }
     | expr '*' expr  { $$ = "(" + $1 + " * " + $3 + ")"; }
     | expr '/' expr  { $$ = "(" + $1 + " / " + $3 + ")"; }
     | expr '^' expr  { $$ = "(" + $1 + " ^ " + $3 + ")"; }
     | '-' expr %prec UMINUS  { $$ = "(-" + $2 + ")"; }
     | '(' expr ')'   { $$ = $2; }
     | NUM
     | IDENT
     | STRING
     ;

%%

TCalcParser::TCalcParser() {
  yyLayoutFirst = calc::COMMENT;
  yyLayoutLast = calc::NEWLINE;
  yyIllegalToken = calc::ILLEGAL;
}
