%{
#include <string>

#include "engine/sql/grammars/TestGrammars.h"
%}

%start top

%%

top : list   { Notes.push_back("list of " + std::to_string($1.size())); }
    | pair
    ;

list : 'a' list  { $$ = $1 + $2; }
     | 'a'
     ;

pair : first 'b'  { Notes.push_back("pair"); }
     ;

first : 'x'  { Notes.push_back("first after " + std::to_string(Feed()->Calls) + " tokens"); }
      ;
