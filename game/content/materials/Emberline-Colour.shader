// The game's colour shader for its soldiers, guns, effects and match surfaces: one colour, lit per
// vertex by the level's ambient light and its main directional light with a wrapped falloff (the
// side away from the light keeps half its share), so that the plain meshes read as solid shapes
// from every side. No texture.
Shader "Emberline/Colour" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
}
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Name "FORWARD"
		Tags { "LightMode" = "ForwardBase" }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
				"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
varying lowp vec4 vColor;
void main() {
	gl_Position = glstate_matrix_mvp * _glesVertex;
	vec3 n = normalize(mat3(_Object2World) * _glesNormal);
	float wrapped = dot(n, _WorldSpaceLightPos0.xyz) * 0.5 + 0.5;
	vec3 light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * wrapped;
	vColor = vec4(min(_Color.rgb * light, vec3(1.0)), _Color.a);
}
#endif
#ifdef FRAGMENT
varying lowp vec4 vColor;
void main() {
	gl_FragColor = vColor;
}
#endif
"
			}
		}
		Program "fp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
				"!!GLES"
			}
		}
	}
}
Fallback Off
}
