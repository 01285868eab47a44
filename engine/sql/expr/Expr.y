%{
#include "engine/sql/expr/ExprParser.h"
%}
/* The grammar of expression texts. Every action builds the tree through the parser's
   TExprBuilder: constants and finished nodes go on its node stack, operators take their
   operands from it. The values of the symbols are the tokens' texts; only the ESCAPE text
   and the CAST target pass a value up. */

%token IDENT 257
%token UINT 258
%token SINT 259
%token NUMERIC 260
%token STRING 261
%token AND 262
%token OR 263
%token XOR 264
%token NOT 265
%token MOD 266
%token TRUE_VALUE 267
%token FALSE_VALUE 268
%token LIKE 269
%token STRING_TYPE 270
%token FLOAT 271
%token INTEGER 272
%token BOOLEAN 273
%token SHL 274
%token SHR 275
%token IN 276
%token BETWEEN 277
%token DIV 278
%token CASE 279
%token WHEN 280
%token THEN 281
%token ELSE 282
%token IF 283
%token CAST 284
%token ESCAPE 285
%token AS 286
%token END 287
%token ILLEGAL 289
%token COMMENT 290
%token BLANK 291
%token TAB 292
%token NEWLINE 293
%token NE 294
%token GE 295
%token LE 296

/* Lowest first. The NOT token stands at the level of the predicates it may introduce
   (NOT BETWEEN, NOT IN, NOT LIKE); NOT in front of an operand binds tighter than anything. */
%left OR XOR AND
%left '=' NE '>' '<' GE LE
%precedence BETWEEN IN LIKE NOT
%left '+' '-'
%left '*' '/' DIV MOD SHL SHR
%precedence SIGN
%right '^'
%precedence NEGATION

%start input

%%

input : %empty
      | expr
      ;

expr : constant
     | ident_ref arguments                   { Call(); }
     | CAST '(' expr AS cast_target ')'      { Builder.CastTo(CastTarget($5)); }
     | FLOAT arguments                       { Builder.TypeCastCall(ttFloat); }
     | INTEGER arguments                     { Builder.TypeCastCall(ttInteger); }
     | BOOLEAN arguments                     { Builder.TypeCastCall(ttBoolean); }
     | IF arguments                          { Builder.Conditional(); }
     | case_start when_list else_part END    { Builder.CaseEnd(); }
     | expr BETWEEN constant AND constant     { Builder.Between(false); }
     | expr NOT BETWEEN constant AND constant { Builder.Between(true); }
     | expr IN arguments                     { Builder.In(false); }
     | expr NOT IN arguments                 { Builder.In(true); }
     | expr LIKE constant escape             { Builder.Like(false, $4); }
     | expr NOT LIKE constant escape         { Builder.Like(true, $5); }
     | '-' expr %prec SIGN                   { Builder.Unary(opMinus); }
     | '+' expr %prec SIGN                   { Builder.Unary(opPlus); }
     | NOT expr %prec NEGATION               { Builder.Unary(opNot); }
     | expr '+' expr                         { Builder.Binary(opPlus); }
     | expr '-' expr                         { Builder.Binary(opMinus); }
     | expr '*' expr                         { Builder.Binary(opMult); }
     | expr '/' expr                         { Builder.Binary(opDivide); }
     | expr DIV expr                         { Builder.Binary(opDiv); }
     | expr '^' expr                         { Builder.Binary(opExp); }
     | expr MOD expr                         { Builder.Binary(opMod); }
     | expr SHL expr                         { Builder.Binary(opShl); }
     | expr SHR expr                         { Builder.Binary(opShr); }
     | expr AND expr                         { Builder.Binary(opAnd); }
     | expr OR expr                          { Builder.Binary(opOr); }
     | expr XOR expr                         { Builder.Binary(opXor); }
     | expr '=' expr                         { Builder.Binary(opEq); }
     | expr NE expr                          { Builder.Binary(opNEQ); }
     | expr '<' expr                         { Builder.Binary(opLT); }
     | expr '>' expr                         { Builder.Binary(opGT); }
     | expr LE expr                          { Builder.Binary(opLTE); }
     | expr GE expr                          { Builder.Binary(opGTE); }
     | '(' expr ')'                          { Builder.Parenthesised(); }
     ;

/* A missing argument list and an empty pair of parentheses both give none. */
arguments : %empty
          | open_arguments ')'                { Builder.EndArguments(); }
          | open_arguments argument_list ')'  { Builder.EndArguments(); }
          ;

open_arguments : '('                          { Builder.BeginArguments(); }
               ;

argument_list : expr
              | argument_list ',' expr
              ;

ident_ref : IDENT                             { Builder.IdentifierRef("", $1); }
          | IDENT '.' IDENT                   { Builder.IdentifierRef($1, $3); }
          ;

cast_target : STRING_TYPE                     { $$ = "S"; }
            | FLOAT                           { $$ = "F"; }
            | INTEGER                         { $$ = "I"; }
            | BOOLEAN                         { $$ = "B"; }
            ;

case_start : CASE                             { Builder.CaseBegin(); }
           ;

when_list : when_part
          | when_list when_part
          ;

when_part : WHEN expr THEN expr               { Builder.CaseWhenThen(); }
          ;

else_part : %empty
          | ELSE expr                         { Builder.CaseElse(); }
          ;

escape : %empty                               { $$ = ""; }
       | ESCAPE STRING                        { $$ = $2; }
       ;

constant : UINT                               { Builder.PushIntegerText($1); }
         | SINT                               { Builder.PushIntegerText($1); }
         | NUMERIC                            { Builder.PushNumericText($1); }
         | STRING                             { Builder.PushString($1); }
         | TRUE_VALUE                         { Builder.PushBoolean(true); }
         | FALSE_VALUE                        { Builder.PushBoolean(false); }
         ;

%%
