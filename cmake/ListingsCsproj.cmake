# What bindings/dotnet/Listings.csproj builds, read from it: the assembly's
# name and the C# files it compiles, so that the builds with Mono's mcs
# compile what `dotnet build` compiles.
#   listings_csproj(CSPROJ NAME_VARIABLE SOURCES_VARIABLE)
function(listings_csproj csproj name_variable sources_variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${csproj})
  file(READ ${csproj} text)
  string(REGEX MATCH "<AssemblyName>([^<]+)</AssemblyName>" _ "${text}")
  set(${name_variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
  get_filename_component(dir ${csproj} DIRECTORY)
  string(REGEX MATCHALL "<Compile Include=\"[^\"]+\"" items "${text}")
  set(sources "")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^<Compile Include=\"|\"$" "" item "${item}")
    list(APPEND sources ${dir}/${item})
  endforeach()
  set(${sources_variable} ${sources} PARENT_SCOPE)
endfunction()
